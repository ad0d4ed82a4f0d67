// The memory-overwrite request: when the operating system asked for memory to be cleared at
// this boot, the request is handed to the platform module that clears it.
#pragma once

#include "pi/services.h"

// "MemoryOverwriteRequestControl" (the TCG reset-attack mitigation variable) and the
// platform's own "ZqMor".
PI_GUID(gMemoryOverwriteControlGuid, 0xE20939BE, 0x32D4, 0x41BE, 0xA1, 0x50, 0x89, 0x7F, 0x85, 0xD4, 0x98, 0x29);
PI_GUID(gMorVendorGuid, 0x707C9176, 0xA4C1, 0x4E27, 0x85, 0x1D, 0x1C, 0x37, 0xB7, 0xCA, 0x73, 0xC8);

// Pre-memory init-list entry: registers OnPlatformMorPpi on the platform's memory-clear PPI.
// Returns EFI_SUCCESS whatever NotifyPpi returns.
EFI_STATUS EFIAPI InstallMorNotify(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

// Callback on the memory-clear PPI: unless this is an S3 resume, sets the clear-memory flag
// of the PPI's parameter record when a request is found. EFI_SUCCESS always.
EFI_STATUS EFIAPI OnPlatformMorPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor,
                                   VOID* Ppi);

// True when "ZqMor" or "MemoryOverwriteRequestControl" reads as the single byte 1. Both are
// always read; a variable of another size, or any other value, is no request.
bool MemoryOverwriteRequested(const EFI_PEI_SERVICES** PeiServices);
