// Port writes from tables: widths, strides, and the end of the I/O space.
#include <gtest/gtest.h>

#include "platform/io_table.h"
#include "tests/sim/machine.h"

using sim::IoAccess;
using sim::Machine;
using sim::Out;

namespace {

class IoTableTest : public ::testing::Test {
 protected:
  IoTableTest() { Machine::Get().Reset(); }
  std::vector<IoAccess>& trace() { return Machine::Get().trace; }
};

TEST_F(IoTableTest, WidthsStepPortAndBuffer) {
  const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(IoWriteWidth(EfiPeiCpuIoWidthUint16, 0x100, 3, bytes), EFI_SUCCESS);
  EXPECT_EQ(IoWriteWidth(EfiPeiCpuIoWidthFifoUint8, 0x60, 3, bytes), EFI_SUCCESS);
  EXPECT_EQ(IoWriteWidth(EfiPeiCpuIoWidthFillUint32, 0x200, 2, bytes), EFI_SUCCESS);
  EXPECT_EQ(trace(), (std::vector<IoAccess>{Out(0x100, 2, 0x2211), Out(0x102, 2, 0x4433), Out(0x104, 2, 0x6655),
                                            Out(0x60, 1, 0x11), Out(0x60, 1, 0x22), Out(0x60, 1, 0x33),
                                            Out(0x200, 4, 0x44332211), Out(0x204, 4, 0x44332211)}));
}

struct RefusedCase {
  uint32_t width;
  uint64_t port;
  uintptr_t count;
};

// Nothing at all is written when any element would end past port 0xFFFF, including
// counts whose stride products would wrap a 32- or 64-bit sum.
TEST_F(IoTableTest, RefusesBeforeWritingAnything) {
  const uint32_t buffer[4] = {};
  const RefusedCase refused[] = {
      {EfiPeiCpuIoWidthUint8, 0x100, 0},            {EfiPeiCpuIoWidthUint64, 0x100, 1},
      {EfiPeiCpuIoWidthFifoUint64, 0x100, 1},       {EfiPeiCpuIoWidthFillUint64, 0x100, 1},
      {12, 0x100, 1},                               {EfiPeiCpuIoWidthUint8, 0x1'0000'0100ull, 1},
      {EfiPeiCpuIoWidthUint8, 0xFFFF, 1},           {EfiPeiCpuIoWidthUint32, 0xFFFC, 1},
      {EfiPeiCpuIoWidthUint16, 0xFFF0, 8},          {EfiPeiCpuIoWidthFifoUint32, 0xFFFC, 3},
      {EfiPeiCpuIoWidthUint32, 0x10, 0x40000001u},  {EfiPeiCpuIoWidthUint8, 0, UINTPTR_MAX},
  };
  for (const RefusedCase& c : refused) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " port 0x" << std::hex << c.port << " count " << c.count);
    EXPECT_EQ(IoWriteWidth(c.width, c.port, c.count, buffer), EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(IoWriteWidth(EfiPeiCpuIoWidthUint8, 0x100, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(trace().empty());
  // The last elements that still end at or below 0xFFFF.
  EXPECT_EQ(IoWriteWidth(EfiPeiCpuIoWidthUint16, 0xFFF9, 3, buffer), EFI_SUCCESS);
  EXPECT_EQ(IoWriteWidth(EfiPeiCpuIoWidthFifoUint32, 0xFFFB, 3, buffer), EFI_SUCCESS);
  EXPECT_EQ(trace().size(), 6u);
}

TEST_F(IoTableTest, TableStopsAtTheFirstRecordThatFails) {
  const IoWriteRecord table[] = {
      {0x2E, 0, 0x1234},        // only the low byte goes out
      {0x80, 1, 0xABCD},
      {0xFFFE, 2, 0x1},         // would end past 0xFFFF
      {0x2F, 0, 0x55},
  };
  EXPECT_EQ(WriteIoTable(table, 4), EFI_INVALID_PARAMETER);
  EXPECT_EQ(trace(), (std::vector<IoAccess>{Out(0x2E, 1, 0x34), Out(0x80, 2, 0xABCD)}));
  EXPECT_EQ(WriteIoTable(table, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteIoTable(nullptr, 4), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteIoTable(table, 2), EFI_SUCCESS);
}

}  // namespace
