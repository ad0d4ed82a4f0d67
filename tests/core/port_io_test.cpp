// Port accesses wider than the processor's: order and split on the bus.
#include <gtest/gtest.h>

#include "core/processor.h"
#include "tests/sim/machine.h"

using sim::In;
using sim::Machine;
using sim::Out;

namespace {

// Answers 0xCF8 with one value and any other port with another, so swapped halves or a port read
// twice would change the combined 64-bit result.
class Dword : public sim::Device {
 public:
  uint32_t Read(uint16_t port, uint8_t) override { return port == 0xCF8 ? 0x11223344u : 0x55667788u; }
  void Write(uint16_t, uint8_t, uint32_t) override {}
};

TEST(PortIo, Read64ReadsLowThenHighHalf) {
  Machine::Get().Reset();
  Dword dev;
  Machine::Get().Attach(0xCF8, 0xCFF, &dev);
  EXPECT_EQ(PortRead64(0xCF8), 0x5566778811223344ull);
  // The half at the base port fills bits 0 to 31 and the half at base + 4 fills bits 32 to 63.
  std::vector<sim::IoAccess> want{In(0xCF8, 4, 0x11223344u), In(0xCFC, 4, 0x55667788u)};
  EXPECT_EQ(Machine::Get().trace, want);
}

TEST(PortIo, Write64WritesLowThenHighHalf) {
  Machine::Get().Reset();
  PortWrite64(0x400, 0x0102030405060708ull);
  // No device is attached at 0x400 here; the trace alone shows the split.
  std::vector<sim::IoAccess> want{Out(0x400, 4, 0x05060708u), Out(0x404, 4, 0x01020304u)};
  EXPECT_EQ(Machine::Get().trace, want);
}

TEST(PortIo, PostCodeIsOneByteOnPort80) {
  Machine::Get().Reset();
  sim::PostCodeRecorder post;
  Machine::Get().Attach(0x80, 0x80, &post);
  PostCode(0x10);
  EXPECT_EQ(post.codes, std::vector<uint8_t>{0x10});
  EXPECT_EQ(Machine::Get().trace, std::vector<sim::IoAccess>{Out(0x80, 1, 0x10)});
}

}  // namespace
