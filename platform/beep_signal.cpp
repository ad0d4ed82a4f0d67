// Beep hooks on the signal byte at 0xA00.
#include "platform/beep_signal.h"

#include "core/processor.h"

namespace status_code {

// Handles one I/O port byte for the beeps: save copies it into the caller's storage, raise and
// drop overwrite the whole byte, and restore writes the copy back, so save must run first.
VOID EFIAPI SaveBeepSignal(const EFI_PEI_SERVICES**, UINT8* Saved) { *Saved = PortRead8(BEEP_SIGNAL_PORT); }

VOID EFIAPI RestoreBeepSignal(const EFI_PEI_SERVICES**, UINT8* Saved) { PortWrite8(BEEP_SIGNAL_PORT, *Saved); }

VOID EFIAPI RaiseBeepSignal(const EFI_PEI_SERVICES**) { PortWrite8(BEEP_SIGNAL_PORT, BEEP_SIGNAL_ON); }

VOID EFIAPI DropBeepSignal(const EFI_PEI_SERVICES**) { PortWrite8(BEEP_SIGNAL_PORT, BEEP_SIGNAL_OFF); }

}  // namespace status_code
