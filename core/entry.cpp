// Placeholder until the core's entry lands: the image needs its entry symbol.
#include "pi/sec_handoff.h"
#include "pi/ppi.h"
#include "core/processor.h"

extern "C" void EFIAPI CoreEntry(const EFI_SEC_PEI_HAND_OFF*, const EFI_PEI_PPI_DESCRIPTOR*) {
  PostCode(0x10);
  HaltProcessor();
}
