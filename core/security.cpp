/*
 * Puts a file to the Security2 PPI held in the record and returns its verdict. A deferral
 * overrides the returned status, and EFI_NOT_FOUND also covers having no such PPI yet.
 */
#include "core/dispatcher.h"

EFI_STATUS CheckSecurity(CorePrivateData* Private, const EFI_FIRMWARE_VOLUME_HEADER* Volume,
                         EFI_PEI_FILE_HANDLE FileHandle) {
  const EFI_PEI_SECURITY2_PPI* security = Private->SecurityPpi;
  if (security == nullptr) return EFI_NOT_FOUND;
  BOOLEAN defer = FALSE;
  EFI_STATUS status = security->AuthenticationState(ServicesOf(Private), security, 0,
                                                    const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(Volume), FileHandle,
                                                    &defer);
  return defer ? EFI_SECURITY_VIOLATION : status;
}
