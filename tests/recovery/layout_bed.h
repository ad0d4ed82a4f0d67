// A flash for the layout-table tests: volumes placed in one buffer at offsets of the test's
// choosing, and a boot firmware volume holding a layout file that lists them at their
// buffer addresses. The core record around it has permanent memory, a status-code PPI that
// records reports, and the boot volume registered as the core registers it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pi/flash_layout.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"
#include "tools/fwimage/lib/volume.h"

namespace recoverytest {

// The bytes of a layout file (FREEFORM, FLASH_LAYOUT_FILE_GUID, one freeform section) whose
// table holds these entries and then the terminating one.
fwimage::Bytes LayoutFileBytes(const std::vector<FlashLayoutEntry>& entries, bool terminate = true);

// A volume holding these files, named TestGuid(name) through its extended header.
fwimage::Bytes VolumeOf(std::vector<fwimage::VolumeFile> files, uint32_t name = 0);
// A file of type with one RAW section, or the given section stream.
fwimage::VolumeFile FileOf(uint32_t name, uint8_t type, const fwimage::Bytes& sections = {});

struct Placed {
  fwimage::Bytes bytes;  // empty: nothing is written there (erased flash)
  uint32_t offset;
  uint32_t flags;
  uint32_t size = 0;  // table Size; 0: the bytes' length
};

class Flash {
 public:
  // size bytes of erased flash; the volumes are placed and listed in order, the boot volume
  // (with the layout file first, then bootFiles) at bootOffset, unlisted.
  Flash(size_t size, const std::vector<Placed>& volumes, uint32_t bootOffset,
        std::vector<fwimage::VolumeFile> bootFiles = {});
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(storage_.data()); }
  uint64_t Address(uint32_t offset) { return reinterpret_cast<uintptr_t>(Data()) + offset; }
  const EFI_FIRMWARE_VOLUME_HEADER* Boot() { return reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(Data() + boot_); }
  const std::vector<FlashLayoutEntry>& Table() const { return table_; }

 private:
  std::vector<uint64_t> storage_;
  uint32_t boot_;
  std::vector<FlashLayoutEntry> table_;
};

class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest();
  CorePrivateData* P() { return core_->Private(); }
  const EFI_PEI_SERVICES** PS() { return core_->PeiServices(); }
  coretest::CoreFixture& Core() { return *core_; }
  // Registers the boot volume and gives the record permanent memory.
  void Start(Flash& flash);

  // Every HOB of Type in the list, in order.
  std::vector<EFI_HOB_GENERIC_HEADER*> Hobs(uint16_t type);
  // (BaseAddress, Length) of every visible FV HOB.
  std::vector<std::pair<uint64_t, uint64_t>> FvHobs();
  // The volumes the core knows, in order.
  std::vector<const void*> Known();
  EFI_BOOT_MODE BootMode();
  int Reports(uint32_t value);

  coretest::StatusRecorder recorder;

 private:
  std::unique_ptr<coretest::CoreFixture> core_;
  EFI_PEI_PPI_DESCRIPTOR recorderEntry_{};
};

}  // namespace recoverytest
