// Super I/O early set-up, the first built-in entry: legacy decodes, the chip's registers, the
// runtime block, and two settings that wait for other modules when these are not there yet.
#pragma once

#include "pi/services.h"

// The runtime block the register table places at 0xA00 (the beep signal is its first register).
#define SIO_RUNTIME_BASE 0x0A00

// Pre-memory init-list entry. Opens the decodes of the decode table (results ignored), writes
// the register table, adjusts the runtime block, then applies the board variant and the
// "Setup" bit, each now or, when the PPI it needs is missing, from a callback notification.
// Returns the status of ApplySetupToSio (that failure also when the notification was
// registered instead).
EFI_STATUS EFIAPI SioEarlyInit(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

// Writes the variant table the board variant selects (variant 1 or 2; any other writes
// nothing). The variant is 0xFF when the board-settings PPI is missing.
//   EFI_SUCCESS; LocatePpi's failure when the variant-ready PPI is not installed; the
//   table's failure.
EFI_STATUS ApplyBoardVariant(const EFI_PEI_SERVICES** PeiServices);

// Clears bit 0 of the chip's register 0x1C when byte 17 of "Setup" is 1, sets it otherwise.
//   EFI_SUCCESS; LocatePpi's failure when the older read-only variable PPI is missing;
//   GetVariable's failure ("Setup" missing or longer than 1280 bytes), or EFI_NOT_FOUND for a
//   "Setup" that ends before byte 17; the register is untouched on every failure.
EFI_STATUS ApplySetupToSio(const EFI_PEI_SERVICES** PeiServices);
