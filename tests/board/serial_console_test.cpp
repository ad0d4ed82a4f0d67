// The COM1 writer against a 16550 whose FIFO holds 16 bytes: whatever is written beyond that
// before the transmitter has emptied is lost, as on a real UART (QEMU's takes any amount).
#include <gtest/gtest.h>

#include <string>

#include "board/qemu/core/serial_console.h"
#include "tests/sim/machine.h"

namespace {

// FIFOs on; the line status register reports an empty transmitter once the bytes written so
// far have gone out, which this model lets happen on every status read.
class Uart16550 : public sim::Device {
 public:
  uint32_t Read(uint16_t port, uint8_t) override {
    if (port == 0x3FA) return 0xC1;  // interrupt identification: FIFOs enabled, none pending
    if (port == 0x3FD) {
      in_fifo_ = 0;
      return 0x60;  // transmitter holding register and shift register empty
    }
    return 0;
  }
  void Write(uint16_t port, uint8_t, uint32_t value) override {
    if (port != 0x3F8) return;
    if (in_fifo_ == 16) {
      ++lost;
      return;
    }
    ++in_fifo_;
    received.push_back((char)value);
  }
  std::string received;
  int lost = 0;

 private:
  int in_fifo_ = 0;
};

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
