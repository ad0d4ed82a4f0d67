#include "board/qemu/core/serial_console.h"

#include "board/qemu/board_map.h"
#include "core/processor.h"

namespace board {

namespace {

constexpr UINT16 kThr = BOARD_SERIAL_PORT + 0;  // transmit holding; divisor low with DLAB
constexpr UINT16 kIer = BOARD_SERIAL_PORT + 1;  // interrupt enable; divisor high with DLAB
constexpr UINT16 kFcr = BOARD_SERIAL_PORT + 2;  // write: FIFO control; read: interrupt identification
constexpr UINT8 kFifosEnabled = 0xC0;            // both bits set in the identification register
constexpr UINT32 kFifoDepth = 16;
constexpr UINT16 kLcr = BOARD_SERIAL_PORT + 3;
constexpr UINT16 kMcr = BOARD_SERIAL_PORT + 4;
constexpr UINT16 kLsr = BOARD_SERIAL_PORT + 5;
constexpr UINT8 kLine8N1 = 0x03;
constexpr UINT8 kDivisorLatch = 0x80;
constexpr UINT8 kTransmitEmpty = 0x20;
constexpr UINT32 kTransmitWait = 100000;  // LSR polls before a character is dropped

// Range select (0x80) in the low half, decode enables (0x82) in the high half.
UINT32 LpcDecodeRegisters() {
  UINT32 saved = PortRead32(0xCF8);
  PortWrite32(0xCF8, 0x80000000u | (BOARD_LPC_DEVFN << 8) | BOARD_LPC_IO_DECODE_REG);
  UINT32 value = PortRead32(0xCFC);
  PortWrite32(0xCF8, saved);
  return value;
}

// 115200 (divisor 1 under the latch), 8N1, no interrupts, FIFOs on and cleared, DTR and RTS:
// registers and values, written in order.
constexpr UINT16 kUartRegisters[] = {kLcr, kThr, kIer, kLcr, kIer, kFcr, kMcr};
constexpr UINT8 kUartValues[] = {kDivisorLatch, 1, 0, kLine8N1, 0, 0x07, 0x03};

void SetUpUart() {
  for (UINT32 i = 0; i < sizeof kUartValues; ++i) PortWrite8(kUartRegisters[i], kUartValues[i]);
}

// The transmitter is found empty at the first look but on a real UART's slowest lines.
void WaitTransmitEmpty() {
  for (UINT32 left = kTransmitWait; (PortRead8(kLsr) & kTransmitEmpty) == 0 && --left != 0;) {
  }
}

void Transmit(char c) {
  WaitTransmitEmpty();
  PortWrite8(kThr, (UINT8)c);
}

}  // namespace

// A UART that answers with the line settings set below is reachable and set up already: the
// bridge's decode is read only while it does not (before the first line, and after a reset).
bool SerialConsoleReady() {
  if (PortRead8(kLcr) == kLine8N1) return true;
  UINT32 decode = LpcDecodeRegisters();
  bool serialA = (decode >> 16) & BOARD_LPC_SERIAL_A_ENABLE;
  if (!serialA || (decode & BOARD_LPC_SERIAL_A_SELECT) != 0) return false;  // not forwarded at 0x3F8
  SetUpUart();
  return true;
}

// Put in their CR LF form a FIFO's worth at a time, each piece then goes out as a line
// does: with the FIFOs on one wait and one string write a piece (a CR LF never split
// between two), without them a wait before each character.
void SerialBytes(const char* Text, UINTN Count) {
  char piece[kFifoDepth];
  UINT32 n = 0;
  for (UINTN i = 0; i < Count;) {
    if (Text[i] == '\n') {
      if (n + 2 > kFifoDepth) {
        SerialLine(piece, n);
        n = 0;
      }
      piece[n++] = '\r';
    }
    piece[n++] = Text[i++];
    if (n == kFifoDepth) {
      SerialLine(piece, n);
      n = 0;
    }
  }
  if (n != 0) SerialLine(piece, n);
}

// A line already in its CR LF form: one wait and one string write per FIFO's worth, since a
// 16550 drops what is written beyond its 16-byte FIFO (QEMU's UART takes any amount at once,
// a real one does not).
void SerialLine(const char* Text, UINTN Count) {
  if ((PortRead8(kFcr) & kFifosEnabled) == kFifosEnabled) {
    const UINT8* bytes = reinterpret_cast<const UINT8*>(Text);
    UINTN left = Count;
    for (; left > kFifoDepth; left -= kFifoDepth, bytes += kFifoDepth) {
      WaitTransmitEmpty();
      PortWriteString8(kThr, bytes, kFifoDepth);
    }
    if (left == 0) return;
    WaitTransmitEmpty();
    PortWriteString8(kThr, bytes, left);
    return;
  }
  for (UINTN i = 0; i < Count; ++i) Transmit(Text[i]);
}

}  // namespace board
