// The COM1 writer against a 16550 whose FIFO holds 16 bytes (uart_model.h).
#include <gtest/gtest.h>

#include <string>

#include "board/qemu/core/serial_console.h"
#include "tests/board/uart_model.h"
#include "tests/sim/machine.h"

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

}  // namespace
