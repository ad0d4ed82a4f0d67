// The end of PEI on the host: a core record with permanent memory, known volumes, a host
// Load File PPI, a recording status-code PPI, and the PPIs a platform offers there
// (Variable2, Reset, S3 resume, recovery module) as host stand-ins.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pi/ppi/read_only_variable.h"
#include "pi/ppi/recovery_module.h"
#include "pi/ppi/reset.h"
#include "pi/ppi/s3_resume.h"
#include "tests/sim/machine.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace coretest {

// A Variable2 PPI over a map from (name, vendor) to data, answering as the PI PPI does: a
// buffer too small gets EFI_BUFFER_TOO_SMALL with the size needed.
class HostVariables2 {
 public:
  HostVariables2();
  ~HostVariables2();
  void Set(const std::u16string& name, const EFI_GUID& vendor, std::vector<uint8_t> data);
  EFI_PEI_PPI_DESCRIPTOR* Descriptor() { return &descriptor_; }
  std::vector<std::u16string> asked;  // names in the order they were asked for

 private:
  static EFI_STATUS EFIAPI GetVariable(const EFI_PEI_READ_ONLY_VARIABLE2_PPI*, const CHAR16*, const EFI_GUID*,
                                       UINT32*, UINTN*, VOID*);
  std::map<std::pair<std::u16string, std::string>, std::vector<uint8_t>> vars_;
  EFI_PEI_READ_ONLY_VARIABLE2_PPI ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
};

class HandOffBed {
 public:
  explicit HandOffBed(size_t memoryBytes = 3 * 1024 * 1024);
  ~HandOffBed();
  const EFI_PEI_SERVICES** PS() { return core_->PeiServices(); }
  CorePrivateData* P() { return core_->Private(); }
  EFI_HOB_HANDOFF_INFO_TABLE* Handoff() { return core_->Handoff(); }

  // Makes the volume known, as an FV-info PPI would; instances count from 0.
  void AddVolume(const TestVolume& volume);
  void AddVolume(const EFI_FIRMWARE_VOLUME_HEADER* volume);
  // Installs a single descriptor, with the terminate bit added.
  void Install(EFI_PEI_PPI_DESCRIPTOR descriptor);
  // Every HOB of the list, in order.
  std::vector<const EFI_HOB_GENERIC_HEADER*> Hobs() const;
  std::vector<const EFI_HOB_GENERIC_HEADER*> HobsOfType(uint16_t type) const;
  std::vector<const EFI_HOB_GUID_TYPE*> GuidHobs(const EFI_GUID& name) const;
  // Runs fn under the simulated machine; a long-mode jump or halt ends it.
  sim::RunResult Run(const std::function<void()>& fn) { return sim::RunUntilHalt(fn); }

  HostLoader loader;
  StatusRecorder status;
  int resets = 0;

 private:
  static EFI_STATUS EFIAPI Reset(const EFI_PEI_SERVICES**);
  std::unique_ptr<CoreFixture> core_;
  std::vector<std::unique_ptr<EFI_PEI_PPI_DESCRIPTOR>> descriptors_;
  EFI_PEI_RESET_PPI resetPpi_;
};

// A firmware file of type DXE_CORE holding a raw section.
fwimage::VolumeFile DxeCoreFile(const EFI_GUID& name);

}  // namespace coretest
