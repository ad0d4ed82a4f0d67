// RecordListPpi and its init-list entry.
#pragma once

#include "pi/ppi/record_list.h"

// Copies the source PPI's records (or one all-zero record when the source is not installed)
// to Buffer; *Size is set to the bytes needed either way.
//   EFI_SUCCESS; EFI_BUFFER_TOO_SMALL when *Size is below that (Buffer untouched);
//   EFI_INVALID_PARAMETER for a null Size, or a null Buffer when there is something to copy;
//   EFI_BAD_BUFFER_SIZE when the source's records would reach past the end of the address
//   space, which no buffer can hold (*Size and Buffer untouched).
EFI_STATUS EFIAPI GetRecordList(const EFI_PEI_SERVICES** PeiServices, UINT64* Size, VOID* Buffer);

// Pre-memory init-list entry: installs RecordListPpi. Returns EFI_SUCCESS whatever InstallPpi
// returns.
EFI_STATUS EFIAPI InstallRecordListPpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
