// The COM1 writer against a 16550 whose FIFO holds 16 bytes (uart_model.h).
#include <gtest/gtest.h>

#include <string>

#include "board/qemu/board_map.h"
#include "board/qemu/core/serial_console.h"
#include "tests/board/uart_model.h"
#include "tests/sim/machine.h"
#include "tests/sim/pci_config.h"

namespace {

TEST(SerialConsole, ALineLongerThanTheFifoGoesOutWholeAndInOrder) {
  sim::Machine& m = sim::Machine::Get();
  m.Reset();
  Uart16550 uart;
  m.Attach(0x3F8, 0x3FF, &uart);
  std::string line = "status: progress 0x03038000 PEI module: post-memory check passed\r\n";
  ASSERT_GT(line.size(), 3 * 16u);
  board::SerialLine(line.data(), line.size());
  EXPECT_EQ(uart.lost, 0);
  EXPECT_EQ(uart.received, line);
}

TEST(SerialConsole, BytesGoOutWithCrLfAndNothingLost) {
  sim::Machine& m = sim::Machine::Get();
  m.Reset();
  Uart16550 uart;
  m.Attach(0x3F8, 0x3FF, &uart);
  std::string text = "ImageLog: core reloaded into memory at 0x07FF7000\nnext line of the log\n";
  board::SerialBytes(text.data(), text.size());
  EXPECT_EQ(uart.lost, 0);
  EXPECT_EQ(uart.received,
            "ImageLog: core reloaded into memory at 0x07FF7000\r\nnext line of the log\r\n");
}

// COM1 is reachable once the bridge forwards serial port A at 0x3F8, and the UART is set up
// then; once it answers with its line settings the bridge is not asked again.
TEST(SerialConsole, ReadyOnceTheBridgeForwardsComOne) {
  sim::Machine& m = sim::Machine::Get();
  m.Reset();
  sim::PciConfig pci;
  pci.AttachTo(m);
  Uart16550 uart;
  m.Attach(0x3F8, 0x3FF, &uart);
  sim::PciConfig::Space& lpc = *pci.Find(0, 31, 0);
  lpc[BOARD_LPC_IO_DECODE_REG + 2] = 0;  // serial port A not decoded
  EXPECT_FALSE(board::SerialConsoleReady());
  EXPECT_EQ(uart.lcr, 0);
  lpc[BOARD_LPC_IO_DECODE_REG] = 1;  // port A at 0x2F8
  lpc[BOARD_LPC_IO_DECODE_REG + 2] = BOARD_LPC_SERIAL_A_ENABLE;
  EXPECT_FALSE(board::SerialConsoleReady());
  lpc[BOARD_LPC_IO_DECODE_REG] = 0;  // at 0x3F8
  EXPECT_TRUE(board::SerialConsoleReady());
  EXPECT_EQ(uart.lcr, 0x03);  // 8N1
  m.trace.clear();
  EXPECT_TRUE(board::SerialConsoleReady());
  for (const sim::IoAccess& a : m.trace) EXPECT_NE(a.Port, 0xCF8) << "the bridge asked again";
}

}  // namespace
