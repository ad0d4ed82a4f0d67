// Super I/O early set-up against the simulated bridge, chip and runtime block, on the real
// PPI database (the deferred settings go through its notifications).
#include <gtest/gtest.h>

#include <cstring>

#include "pi/ppi/board_variant.h"
#include "platform/setup_variable.h"
#include "platform/sio_init.h"
#include "platform/sio_tables.h"
#include "tests/sim/pci_config.h"
#include "tests/sim/runtime_block.h"
#include "tests/sim/super_io.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

using sim::Machine;
using sim::SuperIo;

namespace {

// The board-settings PPI: answers the variant setting with a fixed byte.
struct BoardSettings {
  BOARD_SETTINGS_PPI ppi{nullptr, Get};
  EFI_PEI_PPI_DESCRIPTOR descriptor{0x80000010u, &gBoardSettingsPpiGuid, &ppi};
  // Static, because Get ignores its PPI argument and has no other way to an instance. Both values
  // outlast a test, so the fixture clears the counter and each test that installs this PPI sets
  // the variant.
  static inline UINT8 variant = 0;
  static inline int calls = 0;
  static EFI_STATUS EFIAPI Get(const BOARD_SETTINGS_PPI*, const EFI_GUID* setting, UINT32 size, VOID* value) {
    ++calls;
    if (size != 1 || std::memcmp(setting, &gBoardVariantSettingGuid, sizeof(EFI_GUID)) != 0) return EFI_NOT_FOUND;
    *static_cast<UINT8*>(value) = variant;
    return EFI_UNSUPPORTED;  // the byte counts whatever the call returns
  }
};

const UINT32 kReady = 0;
EFI_PEI_PPI_DESCRIPTOR g_ready{0x80000010u, &gBoardVariantReadyPpiGuid, const_cast<UINT32*>(&kReady)};

class SioInitTest : public coretest::CoreTest {
 protected:
  SioInitTest() : sio(&pci), runtime(&pci) {
    pci.AttachTo(Machine::Get());
    sio.AttachTo(Machine::Get());
    runtime.AttachTo(Machine::Get());
    // Starting from all ones makes cleared bits visible: the first test expects 0xBF, without bit
    // 6, and 0xEF, without bit 4.
    runtime.regs[0x01] = 0xFF;
    runtime.regs[0x1E] = 0xFF;
    BoardSettings::calls = 0;
  }
  uint32_t Lpc(uint32_t offset, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= (uint32_t)(*pci.Find(0, 31, 0))[offset + i] << (8 * i);
    return v;
  }
  // Any notification waiting for this PPI has run by the time InstallPpi returns, so tests check
  // its effects on the next line. A failed assertion here leaves only this helper, not the calling
  // test.
  void Install(EFI_PEI_PPI_DESCRIPTOR* d) { ASSERT_EQ((*PS())->InstallPpi(PS(), d), EFI_SUCCESS); }
  void SetupByte17(uint8_t value) {
    // The 0xEE filler differs from the value under test, so a read at a wrong offset does not pass
    // for the right one.
    std::vector<uint8_t> setup(SETUP_VARIABLE_SIZE, 0xEE);
    setup[SETUP_SIO_BYTE] = value;
    variables.Set(u"Setup", gSetupVariableGuid, setup);
  }
  // Writes to the chip's register 0x1C after the register table.
  std::vector<uint8_t> Register1CWritesAfterTable() {
    std::vector<uint8_t> out;
    int seen = 0;
    for (const auto& w : sio.writes) {
      // The table writes 0x1C once, and that first write is skipped. The count runs from the start
      // of the log, so a test must not clear sio.writes between the table and this call.
      if (w.Register == 0x1C && ++seen > 1) out.push_back(w.Value);
    }
    return out;
  }
  // Declared before the chip and the runtime block, which are built with its address, so that it
  // is destroyed after them.
  sim::PciConfig pci;
  SuperIo sio;
  sim::RuntimeBlock runtime;
  coretest::HostVariables variables;
};

TEST_F(SioInitTest, OpensDecodesProgramsTheChipAndTheRuntimeBlock) {
  // The status speaks only for the setup-variable step. The decodes, the chip table and the
  // runtime writes checked below have all taken place despite it.
  EXPECT_EQ(SioEarlyInit(nullptr, PS()), EFI_NOT_FOUND);  // no variable PPI yet
  EXPECT_EQ(Lpc(0x80, 2), 0x0010u);  // serial A at 0x3F8, B at 0x2F8, parallel 0x378, floppy 0x3F0
  EXPECT_EQ(Lpc(0x82, 2), 0x1000u | 0x0001 | 0x0400 | 0x0002 | 0x0008 | 0x0004);
  // Two windows of 0x100 ports, at 0xA00 and 0x800. The device bases from 0x0800 to 0x0A90 in the
  // list below fall inside them; 0x0378, 0x0060 and 0x0064 rely on the fixed decodes instead.
  EXPECT_EQ(Lpc(0x84, 4), 0x00FC0A01u);
  EXPECT_EQ(Lpc(0x88, 4), 0x00FC0801u);
  EXPECT_EQ(Lpc(0x8C, 4), 0u);

  // The chip as the table leaves it, by logical device.
  EXPECT_EQ(sio.writes.size(), 50u);
  const std::pair<uint8_t, uint8_t> globals[] = {{0x14, 0x9C}, {0x1C, 0xA8}, {0x1D, 0x08},
                                                 {0x22, 0x0D}, {0x1A, 0xE0}, {0x23, 0xDE}};
  for (auto [reg, value] : globals) EXPECT_EQ(sio.Global(reg), value) << "global 0x" << std::hex << +reg;
  struct DeviceState {
    uint8_t ldn;
    uint16_t base0, base1;
    int irq;
  };
  // A base1 of 0 and an irq of -1 mean that the register is not checked, while an irq of 0 is
  // compared like any other value.
  const DeviceState devices[] = {{0x01, 0x0378, 0, 7}, {0x04, 0x0A00, 0x0A10, 0}, {0x08, 0x0800, 0, -1},
                                 {0x06, 0x0060, 0x0064, 1}, {0x07, 0x0A20, 0, -1}, {0x15, 0x0A80, 0x0A90, -1},
                                 {0x1C, 0x0A40, 0, -1}, {0x1E, 0x0A60, 0, -1}};
  for (const DeviceState& d : devices) {
    SCOPED_TRACE(testing::Message() << "device 0x" << std::hex << +d.ldn);
    EXPECT_EQ(sio.Reg(d.ldn, 0x30), 0x01) << "activated";
    // The high byte of a base sits in the lower register: 0x0A in 0x60 and 0x20 in 0x61 make
    // 0x0A20.
    EXPECT_EQ(sio.Reg(d.ldn, 0x60) << 8 | sio.Reg(d.ldn, 0x61), d.base0);
    if (d.base1) EXPECT_EQ(sio.Reg(d.ldn, 0x62) << 8 | sio.Reg(d.ldn, 0x63), d.base1);
    if (d.irq >= 0) EXPECT_EQ(sio.Reg(d.ldn, 0x70), d.irq);
  }
  EXPECT_EQ(sio.Reg(0x06, 0xF0), 0x40);
  EXPECT_EQ(sio.Reg(0x07, 0xF0), 0x56);
  EXPECT_EQ(sio.Reg(0x07, 0xF1), 0x00);
  EXPECT_EQ(sio.writes.back(), (SuperIo::RegisterWrite{0x1E, 0x30, 0x01}));

  using W = sim::RuntimeBlock::Written;
  EXPECT_EQ(runtime.writes, (std::vector<W>{{0x01, 0xBF}, {0x1E, 0xEF}, {0x10, 0xFF}, {0x1A, 0xFF}}));
  // Registers 0x10 and 0x1A are read before they are written, as the chip expects.
  std::vector<sim::IoAccess> runtimeAccesses;
  // The runtime block starts at port 0xA00, so its registers 0x10 and 0x1A appear in the trace as
  // 0xA10 and 0xA1A.
  for (const sim::IoAccess& a : sim::Machine::Get().trace) {
    if (a.Port == 0xA10 || a.Port == 0xA1A) runtimeAccesses.push_back(a);
  }
  ASSERT_EQ(runtimeAccesses.size(), 4u);
  EXPECT_EQ(runtimeAccesses[0].Port, 0xA10);
  EXPECT_FALSE(runtimeAccesses[0].Write);
  EXPECT_EQ(runtimeAccesses[1], sim::Out(0xA10, 1, 0xFF));
  EXPECT_EQ(runtimeAccesses[2].Port, 0xA1A);
  EXPECT_FALSE(runtimeAccesses[2].Write);
  EXPECT_EQ(runtimeAccesses[3], sim::Out(0xA1A, 1, 0xFF));
}

// Without the variable PPI the bit keeps the table's value until the PPI arrives.
TEST_F(SioInitTest, SetupBitWaitsForTheVariablePpi) {
  SetupByte17(1);
  // The variable is already stored, but nothing can read it until its PPI is installed, so the
  // step is left to a notification.
  EXPECT_EQ(SioEarlyInit(nullptr, PS()), EFI_NOT_FOUND);
  EXPECT_EQ(sio.Global(0x1C), 0xA8);
  Install(variables.Descriptor());
  // The deferred step writes the register even when the value stays the same, which is why one
  // 0xA8 is logged.
  EXPECT_EQ(Register1CWritesAfterTable(), (std::vector<uint8_t>{0xA8}));  // bit 0 clear: byte 17 is 1
}

struct SetupCase {
  const char* what;
  std::vector<uint8_t> setup;  // empty: no "Setup"
  EFI_STATUS status;
  std::vector<uint8_t> writes;
};

TEST_F(SioInitTest, SetupByte17DecidesBit0OfRegister1C) {
  std::vector<uint8_t> one(SETUP_VARIABLE_SIZE, 0), two(SETUP_VARIABLE_SIZE, 0);
  one[17] = 1;
  two[17] = 2;
  // Byte 17 needs a variable of at least 18 bytes: with 17 bytes the last index is 16, and the
  // register is left alone. Failed reads also leave the table's value in place.
  const SetupCase cases[] = {
      {"byte 17 is 1", one, EFI_SUCCESS, {0xA8}},
      {"byte 17 is 2", two, EFI_SUCCESS, {0xA9}},
      {"no Setup", {}, EFI_NOT_FOUND, {}},
      {"Setup larger than the buffer", std::vector<uint8_t>(SETUP_VARIABLE_SIZE + 1, 1), EFI_BUFFER_TOO_SMALL, {}},
      {"Setup ending before byte 17", std::vector<uint8_t>(17, 1), EFI_NOT_FOUND, {}},
      {"Setup ending with byte 17", std::vector<uint8_t>(18, 1), EFI_SUCCESS, {0xA8}},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.what);
    Machine::Get().Reset();
    // A new core for each row gives an empty PPI database, so no variable PPI or notification of
    // an earlier row can act on this one.
    coretest::CoreFixture core;
    pci = sim::PciConfig();
    // The new chip starts with an empty write log, which Register1CWritesAfterTable depends on,
    // and it has to be attached again after the reset.
    sio = SuperIo(&pci);
    pci.AttachTo(Machine::Get());
    sio.AttachTo(Machine::Get());
    coretest::HostVariables vars;
    if (!c.setup.empty()) vars.Set(u"Setup", gSetupVariableGuid, c.setup);
    // With the PPI in place before the call, the variable is read at once and the returned status
    // is that read's own result.
    ASSERT_EQ((*core.PeiServices())->InstallPpi(core.PeiServices(), vars.Descriptor()), EFI_SUCCESS);
    EXPECT_EQ(SioEarlyInit(nullptr, core.PeiServices()), c.status);
    EXPECT_EQ(Register1CWritesAfterTable(), c.writes);
  }
}

struct VariantCase {
  uint8_t variant;
  bool settingsPpi;
  std::vector<uint8_t> f0Writes;  // device 8, register 0xF0, after the table
};

TEST_F(SioInitTest, BoardVariantSelectsTheVariantTable) {
  // Only variants 1 and 2 have a table. Other values, and a missing settings PPI, write nothing
  // and still count as success.
  const VariantCase cases[] = {{1, true, {0x20}}, {2, true, {0x01}}, {0xFF, true, {}}, {1, false, {}}, {7, true, {}}};
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << +c.variant << (c.settingsPpi ? "" : " without the PPI"));
    Machine::Get().Reset();
    coretest::CoreFixture core;
    sio = SuperIo();
    sio.AttachTo(Machine::Get());
    BoardSettings settings;
    BoardSettings::variant = c.variant;
    auto ps = core.PeiServices();
    // The ready PPI goes in first so that ApplyBoardVariant acts during the call instead of
    // waiting.
    ASSERT_EQ((*ps)->InstallPpi(ps, &g_ready), EFI_SUCCESS);
    if (c.settingsPpi) ASSERT_EQ((*ps)->InstallPpi(ps, &settings.descriptor), EFI_SUCCESS);
    sio.writes.clear();
    EXPECT_EQ(ApplyBoardVariant(ps), EFI_SUCCESS);
    std::vector<uint8_t> f0;
    for (const auto& w : sio.writes) {
      if (w.Device == 0x08 && w.Register == 0xF0) f0.push_back(w.Value);
    }
    EXPECT_EQ(f0, c.f0Writes);
    // A matching variant makes two register writes in all, one of them to 0xF0.
    EXPECT_EQ(sio.writes.size(), c.f0Writes.empty() ? 0u : 2u) << "nothing else is written";
  }
}

// The variant waits for the board's ready PPI; the settings PPI alone is not enough.
TEST_F(SioInitTest, BoardVariantWaitsForTheReadyPpi) {
  BoardSettings settings;
  BoardSettings::variant = 1;
  Install(&settings.descriptor);
  EXPECT_EQ(ApplyBoardVariant(PS()), EFI_NOT_FOUND);
  SioEarlyInit(nullptr, PS());
  EXPECT_EQ(BoardSettings::calls, 0);
  EXPECT_EQ(sio.Reg(0x08, 0xF0), 0x00);
  Install(&g_ready);
  // The settings are asked for once, although both the direct call and the early set-up came
  // before the ready PPI.
  EXPECT_EQ(BoardSettings::calls, 1);
  EXPECT_EQ(sio.Reg(0x08, 0xF0), 0x20);
}

// Each register write goes out as the index byte to 0x2E, then the value byte to 0x2F; an
// empty or missing table writes nothing.
TEST_F(SioInitTest, RegisterWritesAreIndexThenDataBytes) {
  const SioRegisterWrite table[] = {{0x07, 0x15}, {0x61, 0x80}};
  Machine::Get().trace.clear();
  ASSERT_EQ(WriteSioRegisters(table, 2), EFI_SUCCESS);
  // The four accesses are the whole trace: WriteSioRegisters adds no sequence of its own before or
  // after the rows, and the row for 0x07 goes out like any other.
  EXPECT_EQ(Machine::Get().trace, (std::vector<sim::IoAccess>{sim::Out(0x2E, 1, 0x07), sim::Out(0x2F, 1, 0x15),
                                                              sim::Out(0x2E, 1, 0x61), sim::Out(0x2F, 1, 0x80)}));
  Machine::Get().trace.clear();
  EXPECT_EQ(WriteSioRegisters(table, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteSioRegisters(nullptr, 2), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Machine::Get().trace.empty());
}

}  // namespace
