// The board signal that accompanies beep tones: a byte in the Super I/O runtime block at 0xA00.
#pragma once

#include "pi/services.h"

#define BEEP_SIGNAL_PORT 0xA00u
#define BEEP_SIGNAL_ON 0x1Fu
#define BEEP_SIGNAL_OFF 0x00u

namespace status_code {

VOID EFIAPI SaveBeepSignal(const EFI_PEI_SERVICES** PeiServices, UINT8* Saved);
VOID EFIAPI RestoreBeepSignal(const EFI_PEI_SERVICES** PeiServices, UINT8* Saved);
VOID EFIAPI RaiseBeepSignal(const EFI_PEI_SERVICES** PeiServices);
VOID EFIAPI DropBeepSignal(const EFI_PEI_SERVICES** PeiServices);

}  // namespace status_code
