// The LPC bridge's fixed and generic decodes, and the direct configuration access under them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/lpc_decode.h"
#include "platform/pci_direct.h"
#include "tests/sim/machine.h"
#include "tests/sim/pci_config.h"

using sim::In;
using sim::IoAccess;
using sim::Machine;
using sim::Out;

namespace {

// Exercises the fixed and generic decode calls and the direct configuration accessors against a
// simulated bridge at bus 0, device 31, function 0. The fixture resets the shared machine,
// attaches its own configuration space and keeps a pointer to the bridge's bytes. Tests seed and
// inspect registers through that pointer, while the code under test reaches the same bytes through
// ports 0xCF8 and 0xCFC. Only the port accesses enter the machine's trace, so a test can compare
// it exactly. Registers from 0x100 up are tested through a real memory mapping instead.
class LpcDecodeTest : public ::testing::Test {
 protected:
  LpcDecodeTest() {
    Machine::Get().Reset();
    pci.AttachTo(Machine::Get());
    lpc = pci.Find(0, 31, 0);
  }
  uint32_t Reg(uint32_t offset, int bytes) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= (uint32_t)(*lpc)[offset + i] << (8 * i);
    return v;
  }
  // Stores the value low byte first, straight into the simulated space. The enable mask that the
  // bridge applies to port writes at 0x82 plays no part here.
  void SetReg(uint32_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) (*lpc)[offset + i] = (uint8_t)(value >> (8 * i));
  }
  sim::PciConfig pci;
  sim::PciConfig::Space* lpc = nullptr;
};

// One call with the register pair around it. For types that can be closed, a base of 0 closes the
// decode. For type 6, param tells the serial ports apart: 0 is A and 1 is B. Unsupported rows
// expect their seeded values back.
struct FixedCase {
  uint16_t base, param;
  uint32_t type;
  uint16_t select0, enable0;  // registers 0x80 and 0x82 before
  EFI_STATUS status;
  uint16_t select, enable;  // and after
};

TEST_F(LpcDecodeTest, FixedDecodeRows) {
  // Closing clears enable bits and leaves the select field alone: type 1 with 0x1000 and 0x000F
  // ends as 0x1000 and 0x0007. Type 8 opens only bit 9 for 0x208, but closing it clears bits 8 and
  // 9 together.
  const FixedCase cases[] = {
      {0x2F8, 1, 6, 0x0000, 0x0000, EFI_SUCCESS, 0x0010, 0x0002},  // serial B: index 1 in bits 4-6
      {0x3E8, 0, 6, 0x0077, 0x0000, EFI_SUCCESS, 0x0077, 0x0001},  // serial A: index 7 in bits 0-2
      {0x3F8, 0, 6, 0x0007, 0x0000, EFI_SUCCESS, 0x0000, 0x0001},  // index 0 replaces the old select
      {0x3F8, 0, 9, 0x1234, 0x0F0F, EFI_UNSUPPORTED, 0x1234, 0x0F0F},
      {0x3F9, 0, 6, 0x0000, 0x0000, EFI_UNSUPPORTED, 0x0000, 0x0000},  // not a serial base
      {0, 0, 7, 0x0300, 0x0004 | 0x0001, EFI_SUCCESS, 0x0300, 0x0001}, // parallel closed, select kept
      {0x3BC, 0, 7, 0x0000, 0x0000, EFI_SUCCESS, 0x0200, 0x0004},
      {0x370, 0, 1, 0x0000, 0x0000, EFI_SUCCESS, 0x1000, 0x0008},
      {0, 0, 1, 0x1000, 0x000F, EFI_SUCCESS, 0x1000, 0x0007},
      {0x60, 0, 2, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0400},
      {0, 0, 5, 0x0000, 0x0400, EFI_SUCCESS, 0x0000, 0x0000},
      {0, 0, 6, 0x0000, 0x0003, EFI_SUCCESS, 0x0000, 0x0002},   // closing serial A leaves B
      {0, 1, 6, 0x0000, 0x0003, EFI_SUCCESS, 0x0000, 0x0001},
      {0x208, 0, 8, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0200},
      {0, 0, 8, 0x0000, 0x0300, EFI_SUCCESS, 0x0000, 0x0000},
      {0x210, 0, 8, 0x0000, 0x0000, EFI_UNSUPPORTED, 0x0000, 0x0000},
      {0x2E, 2, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x1000},
      {0x4E, 2, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x2000},
      {0x64, 0, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0800},
      {0x62, 0, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0800},  // both ends of 0x62-0x66
      {0x66, 0, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0800},
      {0x61, 0, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0000},  // generic ranges instead
      {0x67, 0, 0xFF, 0x0000, 0x0000, EFI_SUCCESS, 0x0000, 0x0000},
      {0, 0, 0xFF, 0x0000, 0x1000, EFI_UNSUPPORTED, 0x0000, 0x1000},
      {0, 0, 0, 0x0000, 0x1000, EFI_UNSUPPORTED, 0x0000, 0x1000},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "base 0x" << std::hex << c.base << " param " << c.param << " type " << c.type);
    // The bridge keeps its state from row to row, so both registers are seeded again. Ranges that
    // the 0x61 and 0x67 rows open from 0x84 up stay in place, and no row looks at them.
    SetReg(0x80, c.select0, 2);
    SetReg(0x82, c.enable0, 2);
    Machine::Get().trace.clear();
    EXPECT_EQ(SetFixedDecode(c.base, c.param, c.type), c.status);
    EXPECT_EQ(Reg(0x80, 2), c.select);
    EXPECT_EQ(Reg(0x82, 2), c.enable);
    if (c.status == EFI_UNSUPPORTED) EXPECT_TRUE(Machine::Get().trace.empty()) << "no register is even read";
  }
}

// Serial ports past B and unknown "other" devices go to a generic range; the fixed registers
// are only rewritten as they were.
TEST_F(LpcDecodeTest, FixedDecodeFallsBackToGenericRanges) {
  EXPECT_EQ(SetFixedDecode(0x2E8, 2, 6), EFI_SUCCESS);
  EXPECT_EQ(SetFixedDecode(0x1234, 0, 0xFF), EFI_SUCCESS);
  // An 8-port window has the mask (8 - 1) & ~3 = 4, held from bit 16 up, and bit 0 enables the
  // range. The range at 0x1234 has mask 0, the 4-port minimum.
  EXPECT_EQ(Reg(0x84, 4), 0x00040000u | 0x2E8 | 1);
  EXPECT_EQ(Reg(0x88, 4), 0x1234u | 1);
  EXPECT_EQ(Reg(0x80, 2), 0u);
  EXPECT_EQ(Reg(0x82, 2), 0u);
  // No generic register left: the fixed decode still reports success.
  SetReg(0x8C, 1, 4);
  // With 0x84 and 0x88 taken by the calls above, all four generic registers now have bit 0 set.
  SetReg(0x90, 1, 4);
  EXPECT_EQ(SetFixedDecode(0x2F0, 3, 6), EFI_SUCCESS);
}

TEST_F(LpcDecodeTest, GenericRangeTakesFirstFreeRegisterWithItsMask) {
  // Bit 0 marks this register as in use, so the search moves on to 0x88. For 0x100 ports the mask
  // is 0xFF & ~3 = 0xFC, which gives 0x00FC0A01 with the base and the enable bit.
  SetReg(0x84, 0x00FC0C01, 4);
  EXPECT_EQ(SetGenericDecodeRange(0xA00, 0x100, 1), EFI_SUCCESS);
  EXPECT_EQ(Reg(0x88, 4), 0x00FC0A01u);
  EXPECT_EQ(SetGenericDecodeRange(0x806, 6, 1), EFI_SUCCESS);  // 6 ports: 8-port window, base aligned
  EXPECT_EQ(Reg(0x8C, 4), 0x00040801u);
  EXPECT_EQ(SetGenericDecodeRange(0x800, 1, 1), EFI_SUCCESS);  // raised to 4 ports
  EXPECT_EQ(Reg(0x90, 4), 0x00000801u);
  // All four registers are enabled by now. The two calls after this one still fail for their
  // length, so the length is checked before a free register is sought; 0x100 ports is the most one
  // range can take.
  EXPECT_EQ(SetGenericDecodeRange(0x800, 0x100, 1), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(SetGenericDecodeRange(0x800, 0x101, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(SetGenericDecodeRange(0x800, 0, 1), EFI_INVALID_PARAMETER);
}

TEST_F(LpcDecodeTest, GenericRangeClosesTheFirstEnabledMatch) {
  SetReg(0x84, 0x00FC0A00, 4);  // same base, but not enabled
  SetReg(0x88, 0x00FC0A01, 4);
  SetReg(0x8C, 0x00FC0A01, 4);
  // One call clears one register, and clears it whole. The duplicate at 0x8C survives, so a range
  // opened twice needs two closing calls.
  EXPECT_EQ(SetGenericDecodeRange(0xA00, 0x100, 0), EFI_SUCCESS);
  EXPECT_EQ(Reg(0x84, 4), 0x00FC0A00u);
  EXPECT_EQ(Reg(0x88, 4), 0u);
  EXPECT_EQ(Reg(0x8C, 4), 0x00FC0A01u);
  EXPECT_EQ(SetGenericDecodeRange(0x800, 0x100, 0), EFI_NOT_FOUND);
}

TEST_F(LpcDecodeTest, DirectAccessBelow0x100GoesThroughThePorts) {
  (*lpc)[0xA4] = 0x5A;
  (*lpc)[0x42] = 0x34;
  (*lpc)[0x43] = 0x12;
  EXPECT_EQ(PciConfigRead8(0, 31, 0, 0xA4), 0x5A);
  EXPECT_EQ(PciConfigRead16(0, 31, 0, 0x42), 0x1234);
  // The write returns the value it was given, not what the register kept: 0xFFFF here, although
  // 0x3F0F is stored. The trace shows no read back.
  EXPECT_EQ(PciConfigWrite16(0, 31, 0, 0x82, 0xFFFF), 0xFFFF);
  EXPECT_EQ(PciConfigWrite32(0, 31, 0, 0x84, 0x00FC0A01u), 0x00FC0A01u);
  EXPECT_EQ(PciConfigRead32(0, 31, 0, 0x84), 0x00FC0A01u);
  // The address is 0x80000000 | 31 << 11 | the register rounded down to a dword, so 0x42 selects
  // 0x8000F840 and its data moves at 0xCFC + 2. Each access writes the address again, even for the
  // same dword twice running.
  EXPECT_EQ(Machine::Get().trace,
            (std::vector<IoAccess>{Out(0xCF8, 4, 0x8000F8A4u), In(0xCFC, 1, 0x5A), Out(0xCF8, 4, 0x8000F840u),
                                   In(0xCFE, 2, 0x1234), Out(0xCF8, 4, 0x8000F880u), Out(0xCFE, 2, 0xFFFF),
                                   Out(0xCF8, 4, 0x8000F884u), Out(0xCFC, 4, 0x00FC0A01u),
                                   Out(0xCF8, 4, 0x8000F884u), In(0xCFC, 4, 0x00FC0A01u)}));
  EXPECT_EQ(Reg(0x82, 2), 0x3F0Fu) << "the bridge keeps only its defined enable bits";
}

// A byte register reads its own lane of the selected dword: the data port plus its low bits.
TEST_F(LpcDecodeTest, DirectByteReadTakesTheRegistersLane) {
  for (uint16_t reg : {0xA4, 0xA5, 0xA6, 0xA7}) {
    // The four lanes hold different values, 0xB4 to 0xB7, so a read from the wrong lane cannot
    // pass.
    for (uint16_t r = 0xA4; r <= 0xA7; ++r) (*lpc)[r] = (uint8_t)(0x10 + r);
    Machine::Get().trace.clear();
    EXPECT_EQ(PciConfigRead8(0, 31, 0, reg), (uint8_t)(0x10 + reg)) << std::hex << reg;
    EXPECT_EQ(Machine::Get().trace, (std::vector<IoAccess>{Out(0xCF8, 4, 0x8000F8A4u),
                                                          In((uint16_t)(0xCFC + (reg & 3)), 1, (uint8_t)(0x10 + reg))}))
        << std::hex << reg;
  }
}

TEST_F(LpcDecodeTest, DirectAccessFrom0x100IsMemoryMapped) {
  // The accessors dereference the real address, so the window must be mapped exactly there. One
  // bus takes 32 devices * 8 functions * 4 KiB = 0x100000 bytes.
  sim::FixedMapping window(PCIE_CONFIG_BASE, 0x100000);  // bus 0
  if (!window.ok()) GTEST_SKIP() << "0xF0000000 is not free in this process";
  auto* bytes = static_cast<uint8_t*>(window.get());
  // Each device takes 0x8000 bytes, so 31 << 15 is 0xF8000, plus register 0x100.
  const uint32_t at = 0xF8100;  // device 31, function 0, register 0x100
  EXPECT_EQ(PcieConfigAddress(0, 31, 0, 0x100), 0xF00F8100u);
  std::memcpy(bytes + at, "\x78\x56\x34\x12", 4);
  EXPECT_EQ(PciConfigRead32(0, 31, 0, 0x100), 0x12345678u);
  EXPECT_EQ(PciConfigRead16(0, 31, 0, 0x102), 0x1234);
  EXPECT_EQ(PciConfigRead8(0, 31, 0, 0x101), 0x56);
  EXPECT_EQ(PciConfigWrite32(0, 31, 0, 0x104, 0xCAFEF00Du), 0xCAFEF00Du);
  EXPECT_EQ(PciConfigWrite16(0, 31, 0, 0x108, 0xBEEF), 0xBEEF);
  EXPECT_EQ(bytes[at + 4], 0x0D);
  EXPECT_EQ(bytes[at + 9], 0xBE);
  EXPECT_TRUE(Machine::Get().trace.empty());
  // Device and function cannot reach into the next one's space, nor the register past 4 KiB.
  EXPECT_EQ(PcieConfigAddress(0, 0xFF, 0xFF, 0xFFFF), 0xF00FFFFFu);
}

}  // namespace
