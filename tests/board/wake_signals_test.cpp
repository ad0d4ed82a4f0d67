// BootMode's reading of the wake signals on the simulated machine: PM1 status (write 1 to
// clear) and the CMOS shutdown status, and what it clears after a wake.
#include <gtest/gtest.h>

#include "board/qemu/peim/boot_mode/wake_signals.h"
#include "platform/cpu_io.h"
#include "tests/sim/machine.h"
#include "tests/support/core_fixture.h"

using sim::In;
using sim::Machine;
using sim::Out;

namespace {

class Pm1StatusModel : public sim::Device {
 public:
  uint32_t Read(uint16_t, uint8_t) override { return value; }
  // Bits written as 1 are cleared and the rest stay: writing 0x8000 to 0x8101 leaves 0x0101.
  void Write(uint16_t, uint8_t, uint32_t v) override { value &= (uint16_t)~v; }
  uint16_t value = 0;
};

// Port 0x70 selects a byte and port 0x71 transfers it. The index persists between accesses, and
// its top bit is masked off because on a PC it controls NMI, not the address.
class CmosModel : public sim::Device {
 public:
  uint32_t Read(uint16_t port, uint8_t) override { return port == 0x71 ? bytes[index & 0x7F] : 0xFF; }
  void Write(uint16_t port, uint8_t, uint32_t v) override {
    if (port == 0x70) index = (uint8_t)v;
    else bytes[index & 0x7F] = (uint8_t)v;
  }
  uint8_t index = 0, bytes[128] = {};
};

class WakeSignalsTest : public coretest::CoreTest {
 protected:
  WakeSignalsTest() {
    Machine::Get().Attach(0x400, 0x401, &pm);
    Machine::Get().Attach(0x70, 0x71, &cmos);
    InstallCpuIoPpi(nullptr, PS());
    // Clearing the trace last lets the tests compare it whole, without accesses made during setup.
    Machine::Get().trace.clear();
  }
  Pm1StatusModel pm;
  CmosModel cmos;
};

TEST_F(WakeSignalsTest, AWakeIsReadThenClearedSoALaterResetIsNoWake) {
  pm.value = 0x8101;
  cmos.bytes[0x0F] = 0xFE;
  const board::WakeSignals s = board::ReadWakeSignals(PS());
  EXPECT_EQ(s.Pm1Status, 0x8101);
  EXPECT_EQ(s.CmosShutdown, 0xFE);
  board::ClearWakeSignals(PS(), s);
  // The clear writes 0x8000 and not the 0x8101 it read, since writing that back would also clear
  // bits 0 and 8. Register 0x0F is selected again before its data write.
  EXPECT_EQ(Machine::Get().trace, (std::vector<sim::IoAccess>{In(0x400, 2, 0x8101), Out(0x70, 1, 0x0F), In(0x71, 1, 0xFE),
                                                               Out(0x400, 2, 0x8000), Out(0x70, 1, 0x0F), Out(0x71, 1, 0)}));
  EXPECT_EQ(pm.value, 0x0101) << "only WAK_STS is cleared";
  const board::WakeSignals again = board::ReadWakeSignals(PS());
  EXPECT_EQ(again.Pm1Status & 0x8000, 0);
  EXPECT_EQ(again.CmosShutdown, 0);
}

TEST_F(WakeSignalsTest, NothingSetNothingWritten) {
  pm.value = 0x0001;
  cmos.bytes[0x0F] = 0x0A;  // a shutdown status of another kind stays as it is
  const board::WakeSignals s = board::ReadWakeSignals(PS());
  board::ClearWakeSignals(PS(), s);
  // These three accesses all belong to the read. Bit 15 is clear and 0x0A is not 0xFE, so
  // ClearWakeSignals touches no port.
  EXPECT_EQ(Machine::Get().trace,
            (std::vector<sim::IoAccess>{In(0x400, 2, 0x0001), Out(0x70, 1, 0x0F), In(0x71, 1, 0x0A)}));
  EXPECT_EQ(cmos.bytes[0x0F], 0x0A);
}

}  // namespace
