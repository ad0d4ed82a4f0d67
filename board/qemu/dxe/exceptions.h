// The stand-in's own exception handling: the IDT PEI leaves holds 32-bit gates, which long
// mode cannot use, so a fault would end QEMU in a triple fault without a word. With these
// gates a fault is printed and ends the run with BOARD_EXIT_HANDOFF_FAILED.
#pragma once

namespace dxe {

void InstallExceptionHandlers();

}  // namespace dxe
