/*
 * Builds firmware volumes and a flash image in host memory, and a core for the tests to run the
 * recovery code on. The Flash constructor copies the volumes in first and lists each under its
 * buffer address, then wraps that table in a file and puts it first in the boot volume. Start
 * gives the core a pointer into that buffer, so the Flash must outlive the calls that follow.
 * Results are read back from the HOB list, the known volumes and the recorded reports.
 */
#include "tests/recovery/layout_bed.h"

#include <cstring>

#include "core/ppi_database.h"
#include "core/volumes.h"
#include "tests/sim/machine.h"
#include "tools/fwimage/lib/section.h"

namespace recoverytest {

using coretest::TestGuid;

namespace {

fwimage::Bytes LayoutSection(const std::vector<FlashLayoutEntry>& entries, bool terminate) {
  std::vector<FlashLayoutEntry> table = entries;
  // A zero Size ends the table, so the value-initialized entry is the terminator.
  if (terminate) table.push_back(FlashLayoutEntry{});
  fwimage::Bytes raw(table.size() * sizeof(FlashLayoutEntry));
  if (!raw.empty()) std::memcpy(raw.data(), table.data(), raw.size());
  return fwimage::FreeformSection(FLASH_LAYOUT_SECTION_GUID, raw);
}

}  // namespace

fwimage::Bytes LayoutFileBytes(const std::vector<FlashLayoutEntry>& entries, bool terminate) {
  return fwimage::File(FLASH_LAYOUT_FILE_GUID, EFI_FV_FILETYPE_FREEFORM, LayoutSection(entries, terminate));
}

fwimage::Bytes VolumeOf(std::vector<fwimage::VolumeFile> files, uint32_t name) {
  fwimage::VolumeSpec spec = coretest::Spec(std::move(files));
  if (name != 0) spec.fvName = TestGuid(name);
  return fwimage::Volume(spec);
}

fwimage::VolumeFile FileOf(uint32_t name, uint8_t type, const fwimage::Bytes& sections) {
  fwimage::VolumeFile f;
  f.file.name = TestGuid(name);
  f.file.type = type;
  f.file.data = sections.empty() ? fwimage::RawSection({0xC3}) : sections;
  return f;
}

// Storage is in 64-bit words to align the buffer; (size + 7) / 8 rounds up, so 9 bytes take 2
// words.
Flash::Flash(size_t size, const std::vector<Placed>& volumes, uint32_t bootOffset,
             std::vector<fwimage::VolumeFile> bootFiles)
    : storage_((size + 7) / 8), boot_(bootOffset) {
  std::memset(Data(), 0xFF, size);
  for (const Placed& v : volumes) {
    EXPECT_LE(v.offset + v.bytes.size(), size);
    if (!v.bytes.empty()) std::memcpy(Data() + v.offset, v.bytes.data(), v.bytes.size());
    // An explicit size lets the table disagree with the volume's own header, or list a blank area:
    // no bytes with size 0x10000 gives an entry over 0x10000 erased bytes.
    const uint32_t tableSize = v.size != 0 ? v.size : static_cast<uint32_t>(v.bytes.size());
    table_.push_back(FlashLayoutEntry{Address(v.offset), v.offset, tableSize, 0, v.flags});
  }
  fwimage::VolumeFile layout;
  layout.file.name = FLASH_LAYOUT_FILE_GUID;
  layout.file.type = EFI_FV_FILETYPE_FREEFORM;
  layout.file.data = LayoutSection(table_, true);
  bootFiles.insert(bootFiles.begin(), layout);
  fwimage::Bytes boot = VolumeOf(std::move(bootFiles), 0xB007);
  EXPECT_LE(bootOffset + boot.size(), size);
  std::memcpy(Data() + bootOffset, boot.data(), boot.size());
}

LayoutTest::LayoutTest() {
  sim::Machine::Get().Reset();
  core_ = std::make_unique<coretest::CoreFixture>(4 * 1024 * 1024);
  recorderEntry_ = recorder.PpiEntry();
  // InstallPpi reads a descriptor list up to this flag; the entry is a member because the PPI
  // database keeps pointing to it.
  recorderEntry_.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  EXPECT_EQ(InstallPpi(PS(), &recorderEntry_), EFI_SUCCESS);
}

void LayoutTest::Start(Flash& flash) {
  RegisterBootFirmwareVolume(P(), flash.Boot());
  P()->PermanentMemoryReady = TRUE;
}

std::vector<EFI_HOB_GENERIC_HEADER*> LayoutTest::Hobs(uint16_t type) {
  std::vector<EFI_HOB_GENERIC_HEADER*> out;
  auto* h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(Core().Handoff());
  // Steps by HobLength with the end HOB as its sole stop, so the list must be intact.
  while (h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST) {
    if (h->HobType == type) out.push_back(h);
    h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<uint8_t*>(h) + h->HobLength);
  }
  return out;
}

std::vector<std::pair<uint64_t, uint64_t>> LayoutTest::FvHobs() {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  // Hidden volumes have had their type changed to UNUSED and so drop out here.
  for (auto* h : Hobs(EFI_HOB_TYPE_FV)) {
    auto* fv = reinterpret_cast<EFI_HOB_FIRMWARE_VOLUME*>(h);
    out.push_back({fv->BaseAddress, fv->Length});
  }
  return out;
}

std::vector<const void*> LayoutTest::Known() {
  return std::vector<const void*>(P()->KnownVolumes, P()->KnownVolumes + P()->KnownVolumeCount);
}

EFI_BOOT_MODE LayoutTest::BootMode() { return Core().Handoff()->BootMode; }

int LayoutTest::Reports(uint32_t value) {
  int n = 0;
  for (const auto& r : recorder.reports) n += r.value == value ? 1 : 0;
  return n;
}

}  // namespace recoverytest
