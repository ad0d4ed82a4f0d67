// The 16550 UART at 0x3F8 (COM1), where an engineer on a real board reads the boot. It is only
// reachable once the LPC bridge forwards serial port A at 0x3F8, which the Super I/O set-up
// opens; before that nothing is written to it. Stateless, like the debug console.
#pragma once

#include "pi/base.h"

namespace board {

// True when COM1 is reachable: the UART answers with the line settings this board gives it,
// or the bridge decodes serial port A at 0x3F8, and the UART is then set up (115200 8N1,
// FIFO on). Leaves the PCI address register as it was.
bool SerialConsoleReady();

// Count characters (a newline goes out as CR LF); waits a bounded time for room in the FIFO
// before each.
void SerialBytes(const char* Text, UINTN Count);

// Count characters as they are (the caller has put CR LF in already): with the FIFOs on,
// one wait for the transmitter to empty, then one string write, per 16 bytes (the FIFO's
// depth); without them, a wait before each character.
void SerialLine(const char* Text, UINTN Count);

}  // namespace board
