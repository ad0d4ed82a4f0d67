// The memory-overwrite request and its notification.
#include "platform/mor.h"

#include "pi/boot_mode.h"
#include "pi/ppi/memory_clear.h"
#include "pi/ppi/read_only_variable.h"

namespace {

// Passes a stored request to clear memory on to the owner of the memory-clear PPI, by writing 1
// into a flag byte of that PPI's record. InstallMorNotify registers this descriptor, and the PEI
// core then calls OnPlatformMorPpi when the PPI is installed. The callback checks the boot mode,
// then the two variables, and only then follows the record pointer; an early exit leaves the flag
// as it was.
constexpr EFI_PEI_NOTIFY_DESCRIPTOR kMorNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gPlatformMemoryClearPpiGuid,
    OnPlatformMorPpi};

// The request counts only as the whole byte 1 (0x11, clear with auto-detect, does not).
bool RequestedBy(const EFI_PEI_READ_ONLY_VARIABLE_PPI* Variables, const EFI_PEI_SERVICES** PeiServices,
                 const CHAR16* Name, const EFI_GUID* Guid) {
  // The buffer is one byte, so a longer variable fails in GetVariable, and a call that stores
  // nothing leaves 0, which is no request.
  UINT8 value = 0;
  UINTN size = sizeof(value);
  EFI_STATUS status = Variables->GetVariable(PeiServices, Name, Guid, nullptr, &size, &value);
  return status == EFI_SUCCESS && value == 1;
}

}  // namespace

EFI_STATUS EFIAPI InstallMorNotify(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  (*PeiServices)->NotifyPpi(PeiServices, &kMorNotify);
  return EFI_SUCCESS;
}

bool MemoryOverwriteRequested(const EFI_PEI_SERVICES** PeiServices) {
  VOID* ppi = nullptr;
  if ((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariablePpiGuid, 0, nullptr, &ppi) != EFI_SUCCESS) {
    return false;
  }
  const auto* variables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE_PPI*>(ppi);
  bool platform = RequestedBy(variables, PeiServices, u"ZqMor", &gMorVendorGuid);
  bool standard = RequestedBy(variables, PeiServices, u"MemoryOverwriteRequestControl", &gMemoryOverwriteControlGuid);
  return platform || standard;
}

EFI_STATUS EFIAPI OnPlatformMorPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  EFI_BOOT_MODE mode = 0;
  // On S3 resume memory still holds the suspended system, which clearing would destroy. An
  // unreadable boot mode also ends here.
  if ((*PeiServices)->GetBootMode(PeiServices, &mode) != EFI_SUCCESS || mode == EFI_BOOT_ON_S3_RESUME) {
    return EFI_SUCCESS;
  }
  if (!MemoryOverwriteRequested(PeiServices)) return EFI_SUCCESS;
  VOID* ppi = nullptr;
  if ((*PeiServices)->LocatePpi(PeiServices, &gPlatformMemoryClearPpiGuid, 0, nullptr, &ppi) != EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  const UINT8* field = static_cast<const UINT8*>(ppi) + MEMORY_CLEAR_RECORD_POINTER_OFFSET;
  // Built bytewise, lowest byte first, so the field needs no alignment: 00 10 80 7F gives
  // 0x7F801000.
  UINT32 record = field[0] | field[1] << 8 | field[2] << 16 | (UINT32)field[3] << 24;
  if (record == 0) return EFI_SUCCESS;  // a PPI without its record: nothing to write into
  reinterpret_cast<volatile UINT8*>((UINTN)record)[MEMORY_CLEAR_FLAG_OFFSET] = 1;
  return EFI_SUCCESS;
}
