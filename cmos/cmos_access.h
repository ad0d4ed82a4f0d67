// The public register operations and the paths behind them: tokens, the choice between the
// hardware and the memory image, and the checksum upkeep of every managed write.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// ReadCmos: Id 0x00-0x0E reads the register; Id 0x1000 and up reads the token's field (right
// aligned); any other Id reads the register on the hardware, bypassing memory mode.
//   EFI_SUCCESS;
//   EFI_INVALID_PARAMETER  a token not in the token table, or a field without an image entry;
//   EFI_DEVICE_ERROR       Id 0x0F-0x0FFF without CMOS_BATTERY_GOOD, or the RTC stayed in an
//                          update (registers 0x00-0x09);
//   EFI_NOT_FOUND          Id 0x100-0x0FFF (no such register).
EFI_STATUS EFIAPI ReadCmos(CmosServices* This, UINT16 Id, UINT8* Value);
// WriteCmos: as ReadCmos; in addition an Id of 0x40-0xFF gives EFI_INVALID_PARAMETER (after the
// battery test): the managed range and the upper bank are written only through tokens, and a
// token write of a value wider than its field gives EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI WriteCmos(CmosServices* This, UINT16 Id, UINT8 Value);
// The first token of the table naming Register when it is a whole-byte token (top nibble 8);
// 0 otherwise.
UINT16 EFIAPI FindByteToken(CmosServices* This, UINT16 Register);

// Token table entry Index: a write of Value into its field, or a read of the field into Value.
// EFI_SUCCESS; EFI_INVALID_PARAMETER (Value wider than the field, a width above 8, or what
// DispatchAccess refused).
EFI_STATUS AccessByToken(CmosServices* This, UINT8 Dir, UINT32 Index, UINT8* Value);
// The hardware, or in memory mode the image (preserved registers stay in hardware while both
// CMOS_BATTERY_GOOD and CMOS_KEEP_PRESERVED are set). Mask selects the bits a write changes.
EFI_STATUS DispatchAccess(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value);
// Read-modify-write of the register with checksum upkeep (a whole-byte write that needs no
// checksum delta skips the read); EFI_SUCCESS.
EFI_STATUS HardwareAccess(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value);
// The same on the register's image entry. EFI_SUCCESS; EFI_INVALID_PARAMETER when the register
// has no image entry (outside the managed range); EFI_UNSUPPORTED for a write while DefaultTable
// is not a writable copy.
EFI_STATUS ImageAccess(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value);

}  // namespace cmos
