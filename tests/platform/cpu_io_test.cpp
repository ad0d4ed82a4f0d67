// CPU I/O PPI: installation, the 20 members through the interface record, strides and widths.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpu_io.h"
#include "tests/platform/fake_services.h"
#include "tests/sim/machine.h"
#include "tests/sim/memory_order.h"

using sim::In;
using sim::IoAccess;
using sim::Machine;
using sim::Out;

namespace {

// Answers every read with the next value of a counter, so that each access is told apart.
class Counter : public sim::Device {
 public:
  // The value depends on the number of reads so far and not on the port or width, so an expected
  // value also fixes the order of the reads. Writes do not advance it.
  uint32_t Read(uint16_t, uint8_t) override { return next++; }
  void Write(uint16_t, uint8_t, uint32_t) override {}
  uint32_t next = 0x11;
};

// Puts one Counter behind the whole port space. The machine is shared between tests while dev
// lives for one test, so Reset comes before Attach to drop the earlier device and trace. A new dev
// makes the first read of each test give 0x11.
class CpuIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine::Get().Reset();
    Machine::Get().Attach(0, 0xFFFF, &dev);
  }
  const EFI_PEI_CPU_IO_PPI* io = &cpu_io::CpuIoInterface;
  platform_test::FakeServices fake;
  Counter dev;
  const std::vector<IoAccess>& trace() { return Machine::Get().trace; }
};

TEST_F(CpuIoTest, InstallerFillsSlotThenInstallsDescriptor) {
  EXPECT_EQ(InstallCpuIoPpi(nullptr, fake.ps()), EFI_SUCCESS);
  // Callers reach the interface through this table slot, while the descriptor only announces that
  // it is filled; the two are checked apart.
  EXPECT_EQ(fake.table().CpuIo, io);
  ASSERT_EQ(fake.installed.size(), 1u);
  const EFI_PEI_PPI_DESCRIPTOR* d = fake.installed[0];
  EXPECT_EQ(d->Flags, 0x80000010u);
  EXPECT_EQ(std::memcmp(d->Guid, &gEfiPeiCpuIoPpiInstalledGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(d->Ppi, io);
}

TEST_F(CpuIoTest, InstallerReturnsInstallStatusAndStillFillsSlot) {
  fake.install_status = EFI_OUT_OF_RESOURCES;
  // With an error status the fake returns before it records a descriptor, yet the slot must hold
  // the interface all the same.
  EXPECT_EQ(InstallCpuIoPpi(nullptr, fake.ps()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(fake.table().CpuIo, io);
}

TEST_F(CpuIoTest, RefillOnlyFillsSlot) {
  EXPECT_EQ(RefillCpuIoSlot(nullptr, fake.ps()), EFI_SUCCESS);
  EXPECT_EQ(fake.table().CpuIo, io);
  EXPECT_TRUE(fake.installed.empty());
}

// Each single I/O member, reached through its place in the record.
TEST_F(CpuIoTest, SingleIoMembersUseTheirWidthAndLowPortBits) {
  auto ps = fake.ps();
  EXPECT_EQ(io->IoRead8(ps, io, 0x60), 0x11);
  EXPECT_EQ(io->IoRead16(ps, io, 0x1F0), 0x12);
  EXPECT_EQ(io->IoRead32(ps, io, 0xCFC), 0x13u);
  // Two dword reads make up the qword: 0x14 from 0xCF8 is the low half, 0x15 from 0xCFC the high
  // half.
  EXPECT_EQ(io->IoRead64(ps, io, 0xCF8), 0x0000001500000014ull);
  io->IoWrite8(ps, io, 0x12345'0080ull, 0xAB);  // only the low 16 bits name the port
  io->IoWrite16(ps, io, 0x402, 0xBEEF);
  io->IoWrite32(ps, io, 0xCF8, 0x80000000u);
  // Goes out as 0x05060708 to port 0x400, then 0x01020304 to 0x404.
  io->IoWrite64(ps, io, 0x400, 0x0102030405060708ull);
  std::vector<IoAccess> want{In(0x60, 1, 0x11),         In(0x1F0, 2, 0x12),       In(0xCFC, 4, 0x13),
                             In(0xCF8, 4, 0x14),        In(0xCFC, 4, 0x15),       Out(0x80, 1, 0xAB),
                             Out(0x402, 2, 0xBEEF),     Out(0xCF8, 4, 0x80000000), Out(0x400, 4, 0x05060708),
                             Out(0x404, 4, 0x01020304)};
  EXPECT_EQ(trace(), want);
}

TEST_F(CpuIoTest, SingleMemoryMembersUseLowAddressBitsAndSplitQwords) {
  auto ps = fake.ps();
  alignas(8) uint8_t mem[16] = {};
  uint64_t a = (uint64_t)(uintptr_t)mem | 0xABCD'0000'0000ull;  // high half is not part of the pointer
  io->MemWrite8(ps, io, a, 0x11);
  io->MemWrite16(ps, io, a + 1, 0x3322);  // unaligned is allowed
  io->MemWrite32(ps, io, a + 4, 0x77665544u);
  io->MemWrite64(ps, io, a + 8, 0xFFEEDDCCBBAA9988ull);
  // The word written at offset 1 covers bytes 1 and 2, low byte first. Byte 3 is never written, so
  // its 0 shows that no write ran over its width.
  const uint8_t want[16] = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::memcmp(mem, want, 16), 0);
  EXPECT_EQ(io->MemRead8(ps, io, a), 0x11);
  EXPECT_EQ(io->MemRead16(ps, io, a + 1), 0x3322);
  EXPECT_EQ(io->MemRead32(ps, io, a + 4), 0x77665544u);
  EXPECT_EQ(io->MemRead64(ps, io, a + 8), 0xFFEEDDCCBBAA9988ull);
  EXPECT_TRUE(trace().empty());
}

// A 64-bit memory access is two 32-bit ones, the low half first: placed across a page
// boundary, the low dword's page is touched before the high dword's.
TEST_F(CpuIoTest, QwordMemoryAccessesTakeTheLowHalfFirst) {
  auto ps = fake.ps();
  sim::MemoryOrderProbe probe;
  // Four bytes below the boundary, the low dword fills the end of page 0 and the high dword the
  // start of page 1.
  const uint64_t a = (uint64_t)(uintptr_t)(probe.Boundary() - 4);
  io->MemRead64(ps, io, a);
  EXPECT_EQ(probe.order, (std::vector<int>{0, 1}));
  // Without rearming, the order seen for the read would still stand when the write is checked.
  probe.Rearm();
  io->MemWrite64(ps, io, a, 0x1122334455667788ull);
  EXPECT_EQ(probe.order, (std::vector<int>{0, 1}));
  EXPECT_EQ(io->MemRead64(ps, io, a), 0x1122334455667788ull);
}

TEST_F(CpuIoTest, FifoReadKeepsPortAndAdvancesBuffer) {
  // The fifth byte is a marker: four reads must leave its 0xEE alone.
  uint8_t buf[5] = {0, 0, 0, 0, 0xEE};
  EXPECT_EQ(io->Io.Read(fake.ps(), io, EfiPeiCpuIoWidthFifoUint8, 0x60, 4, buf), EFI_SUCCESS);
  std::vector<IoAccess> want{In(0x60, 1, 0x11), In(0x60, 1, 0x12), In(0x60, 1, 0x13), In(0x60, 1, 0x14)};
  EXPECT_EQ(trace(), want);
  const uint8_t bytes[5] = {0x11, 0x12, 0x13, 0x14, 0xEE};
  EXPECT_EQ(std::memcmp(buf, bytes, 5), 0);
}

TEST_F(CpuIoTest, FillWriteKeepsBufferAndAdvancesPort) {
  // A fill sends the first word each time, so 0x1234 must not appear in the trace. The port still
  // moves on by the width: 0x500, 0x502, 0x504.
  uint16_t word[2] = {0xA55A, 0x1234};
  EXPECT_EQ(io->Io.Write(fake.ps(), io, EfiPeiCpuIoWidthFillUint16, 0x500, 3, word), EFI_SUCCESS);
  std::vector<IoAccess> want{Out(0x500, 2, 0xA55A), Out(0x502, 2, 0xA55A), Out(0x504, 2, 0xA55A)};
  EXPECT_EQ(trace(), want);
}

TEST_F(CpuIoTest, QwordRepeatsAreDwordPairsLowFirst) {
  uint64_t out[2] = {0x1111111122222222ull, 0x3333333344444444ull};
  io->Io.Write(fake.ps(), io, EfiPeiCpuIoWidthUint64, 0x400, 2, out);
  std::vector<IoAccess> want{Out(0x400, 4, 0x22222222), Out(0x404, 4, 0x11111111), Out(0x408, 4, 0x44444444),
                             Out(0x40C, 4, 0x33333333)};
  EXPECT_EQ(trace(), want);

  // The trace still holds the four writes above. Those did not advance the counter, so the read
  // below starts at 0x11.
  Machine::Get().trace.clear();
  uint64_t in = 0;
  // A FIFO qword still takes two ports, 0x400 and 0x404, for its halves; the FIFO form fixes the
  // port from one element to the next, not within one.
  io->Io.Read(fake.ps(), io, EfiPeiCpuIoWidthFifoUint64, 0x400, 1, &in);
  EXPECT_EQ(in, 0x0000001200000011ull);
  EXPECT_EQ(trace(), (std::vector<IoAccess>{In(0x400, 4, 0x11), In(0x404, 4, 0x12)}));
}

TEST_F(CpuIoTest, MemoryRepeatsHonourStrides) {
  auto ps = fake.ps();
  alignas(8) uint32_t mem[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  uint64_t a = (uint64_t)(uintptr_t)mem;
  uint32_t buf[4] = {};

  io->Mem.Read(ps, io, EfiPeiCpuIoWidthUint32, a, 4, buf);
  EXPECT_EQ(std::vector<uint32_t>(buf, buf + 4), (std::vector<uint32_t>{0xA0, 0xA1, 0xA2, 0xA3}));

  // a + 8 is mem[2], so 0xA2 lands in the first three places. buf[3] keeps 0xA3 from the read
  // before, which shows that the count was kept.
  io->Mem.Read(ps, io, EfiPeiCpuIoWidthFifoUint32, a + 8, 3, buf);  // one register read three times
  EXPECT_EQ(std::vector<uint32_t>(buf, buf + 4), (std::vector<uint32_t>{0xA2, 0xA2, 0xA2, 0xA3}));

  uint32_t pattern = 0x5A5A5A5A;
  // Three dwords are filled and mem[3] must keep 0xA3.
  io->Mem.Write(ps, io, EfiPeiCpuIoWidthFillUint32, a, 3, &pattern);
  EXPECT_EQ(std::vector<uint32_t>(mem, mem + 4), (std::vector<uint32_t>{pattern, pattern, pattern, 0xA3}));

  // Two qwords cover the four dwords of mem; each one's low half takes the lower address.
  uint64_t q[2] = {0x0102030405060708ull, 0x1112131415161718ull};
  io->Mem.Write(ps, io, EfiPeiCpuIoWidthUint64, a, 2, q);
  EXPECT_EQ(std::vector<uint32_t>(mem, mem + 4),
            (std::vector<uint32_t>{0x05060708, 0x01020304, 0x15161718, 0x11121314}));
}

// Count 0 and widths past the last fill code move nothing, yet succeed.
TEST_F(CpuIoTest, NothingToMoveTouchesNothing) {
  struct Case {
    EFI_PEI_CPU_IO_PPI_WIDTH width;
    UINTN count;
  } cases[] = {{EfiPeiCpuIoWidthUint8, 0}, {EfiPeiCpuIoWidthFillUint64, 0}, {EfiPeiCpuIoWidthMaximum, 5},
               {15, 5}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  alignas(8) uint8_t mem[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The same buffers go through the four repeat members; a byte moved by one of them would show in
  // the trace, in buf or in mem.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " count " << c.count);
    uint8_t buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    uint64_t m = (uint64_t)(uintptr_t)mem;
    EXPECT_EQ(io->Io.Read(fake.ps(), io, c.width, 0x60, c.count, buf), EFI_SUCCESS);
    EXPECT_EQ(io->Io.Write(fake.ps(), io, c.width, 0x60, c.count, buf), EFI_SUCCESS);
    EXPECT_EQ(io->Mem.Read(fake.ps(), io, c.width, m, c.count, buf), EFI_SUCCESS);
    EXPECT_EQ(io->Mem.Write(fake.ps(), io, c.width, m, c.count, buf), EFI_SUCCESS);
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(mem[0], 1);
  }
}

}  // namespace
