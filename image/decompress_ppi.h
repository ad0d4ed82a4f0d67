// The Decompress PPI: opens compression sections once permanent memory exists.
#pragma once

#include "pi/ppi.h"
#include "pi/ppi/decompress.h"
#include "pi/services.h"

// Decompress: the contents of InputSection. Type 0 yields the bytes inside the section
// itself; type 1 expands into newly allocated boot-services-code pages (one more than
// the size needs), borrowing the free memory above the HOB list as the work area.
// This is not used; the services come from the services anchor.
//   EFI_SUCCESS            *OutputBuffer and *OutputSize describe the contents
//   EFI_INVALID_PARAMETER  a null argument, a section shorter than its own header, or a
//                          stream the decoder rejects
//   EFI_UNSUPPORTED        a compression type other than 0 and 1
//   EFI_OUT_OF_RESOURCES   free memory above the HOB list smaller than the work area
//   other                  AllocatePages's failure
EFI_STATUS EFIAPI Decompress(const EFI_PEI_DECOMPRESS_PPI* This, const EFI_COMPRESSION_SECTION* InputSection,
                             VOID** OutputBuffer, UINTN* OutputSize);

// Post-memory init-list entry: installs the PPI and returns InstallPpi's status.
EFI_STATUS EFIAPI InstallDecompressPpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
