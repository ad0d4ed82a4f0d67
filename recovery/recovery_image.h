// Where the DXE core comes from: the flash, or a recovery capsule loaded by the platform.
#pragma once

#include "pi/services.h"

// Non-zero: a flash-update boot takes a loaded capsule as a recovery boot does.
inline constexpr UINT8 RECOVERY_ON_FLASH_UPDATE = 1;

// Runs the hand-off volume pass and returns the first volume instance to search for the DXE
// core: in a recovery or flash-update boot with a capsule whose volumes were published, the
// number of volumes known before the pass (the capsule's volume is announced after them);
// otherwise 0, after the pass over the flash's own table. Failures of the capsule path are
// reported as SC_RECOVERY_FAILED (SC_NO_RECOVERY_MODULE first when there is no module). A
// capsule counts only when the first capsule HOB holds a non-zero address below 4 GiB and a
// zero status byte, and an allocation HOB covers the whole 16 MiB image from that address.
UINT32 LoadRecoveryImage(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode);
