// A PEI services table just large enough for the measuring PEIM on the host: a HOB list in a
// buffer (CreateHob, GetHobList), the boot mode, the boot volume FfsFindNextVolume reports,
// PPIs installed and notifications registered (recorded, for the test to call back), and
// status-code reports recorded as text.
#pragma once

#include <string>
#include <vector>

#include "pi/hob.h"
#include "pi/services.h"

namespace test {

class FakePei {
 public:
  FakePei();
  const EFI_PEI_SERVICES** Services() { return &table_ptr_; }

  EFI_BOOT_MODE boot_mode = 0;
  VOID* boot_volume = nullptr;
  VOID* variable_ppi = nullptr;  // LocatePpi's answer for the read-only variable PPI
  std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR*> notifications;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR*> ppis;
  std::vector<std::string> reports;

  // Calls every registered callback on Guid with Ppi, as the core does on an install.
  void Announce(const EFI_GUID& Guid, VOID* Ppi);
  // Appends an FV HOB.
  void AddFvHob(UINT64 Base, UINT64 Length);
  // The data of every GUID HOB named Guid, in list order.
  std::vector<std::vector<UINT8>> GuidHobs(const EFI_GUID& Guid) const;

  static FakePei* current;

 private:
  VOID* NewHob(UINT16 Type, UINT16 Length);
  alignas(8) UINT8 hobs_[64 * 1024];
  EFI_PEI_SERVICES table_{};
  const EFI_PEI_SERVICES* table_ptr_ = &table_;
};

}  // namespace test
