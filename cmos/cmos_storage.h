// Where the managed range lives: default loading, and the switch between the hardware and
// the memory image.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// LoadDefaults: writes the default of every managed register that is neither reserved nor (on
// a bad checksum, or with CMOS_KEEP_PRESERVED) preserved, to the hardware, then stores the new
// checksum. Sets CMOS_DEFAULTS_LOADED whatever the result; memory mode is kept.
//   EFI_SUCCESS;
//   EFI_UNSUPPORTED  the default table ran short (CMOS_DEFAULTS_SHORT stays set) or a write
//                    failed; the checksum is then not rewritten.
EFI_STATUS EFIAPI LoadDefaults(CmosServices* This);

// SelectStorage: CMOS_STORAGE_MEMORY enters memory mode, first making a pool copy of the table
// as the image unless the table already is a writable copy (the CMOS HOB's), then recomputes
// and stores the checksum in the image; CMOS_STORAGE_HARDWARE leaves memory mode.
//   EFI_SUCCESS (also when memory mode is already in force, or How names neither);
//   EFI_INVALID_PARAMETER  How names both; nothing changes;
//   EFI_OUT_OF_RESOURCES   no pool for the copy; memory mode is not entered.
EFI_STATUS EFIAPI SelectStorage(CmosServices* This, UINT32 How);

}  // namespace cmos
