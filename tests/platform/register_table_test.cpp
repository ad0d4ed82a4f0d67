// RegisterTablePpi over the real PCI configuration PPI and the simulated LPC bridge.
#include <gtest/gtest.h>

#include "pi/ppi/pci_cfg2.h"
#include "platform/cpu_io.h"
#include "platform/pci_cfg.h"
#include "platform/pci_cfg_access.h"
#include "platform/register_table.h"
#include "tests/sim/pci_config.h"
#include "tests/support/core_fixture.h"

using sim::Machine;

namespace {

// Applies tables of register changes to the simulated bridge through RegisterTablePpi. The fixture
// installs the CPU I/O and PCI configuration PPIs first, because each change goes out through the
// PciCfg slot; a test then installs the table PPI, locates it and passes this base address, to
// which each entry's offset is added. The two table kinds read their masks in opposite ways: a
// byte entry names the bits to keep, a dword entry the bits to clear.
constexpr UINT64 kLpcBase = 0x001F0000;  // bus 0, device 31, function 0

class RegisterTableTest : public coretest::CoreTest {
 protected:
  RegisterTableTest() {
    pci.AttachTo(Machine::Get());
    lpc = pci.Find(0, 31, 0);
    InstallCpuIoPpi(nullptr, PS());
    InstallPciCfgPpi(nullptr, PS());
  }
  // Only the interface is needed, so the descriptor output is passed as null.
  const RegisterTablePpi* Ppi() {
    VOID* ppi = nullptr;
    EXPECT_EQ((*PS())->LocatePpi(PS(), &gRegisterTablePpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
    return static_cast<const RegisterTablePpi*>(ppi);
  }
  // The top byte is cast before the shift, since a value of 0x80 or more shifted by 24 would not
  // fit in an int.
  uint32_t Dword(uint32_t offset) {
    return (*lpc)[offset] | (*lpc)[offset + 1] << 8 | (*lpc)[offset + 2] << 16 | (uint32_t)(*lpc)[offset + 3] << 24;
  }
  sim::PciConfig pci;
  sim::PciConfig::Space* lpc = nullptr;
};

TEST_F(RegisterTableTest, ByteTableKeepsThenSets) {
  ASSERT_EQ(InstallRegisterTablePpi(nullptr, PS()), EFI_SUCCESS);
  const RegisterTablePpi* ppi = Ppi();
  (*lpc)[0x41] = 0x3C;
  (*lpc)[0x60] = 0xFF;
  // 0x3C keeps its upper half, 0x30, and gains 0x05, giving 0x35. In the same way 0xFF becomes
  // 0x0F and then 0x8F.
  const ByteRegisterEntry table[] = {{0x41, 0xF0, 0x05}, {0x60, 0x0F, 0x80}};
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase, table, 2), EFI_SUCCESS);
  EXPECT_EQ((*lpc)[0x41], 0x35);
  EXPECT_EQ((*lpc)[0x60], 0x8F);
  // Count 0 and a null table change nothing.
  Machine::Get().trace.clear();
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase, table, 0), EFI_SUCCESS);
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase, nullptr, 2), EFI_SUCCESS);
  EXPECT_TRUE(Machine::Get().trace.empty());
}

TEST_F(RegisterTableTest, DwordTableClearsThenSets) {
  InstallRegisterTablePpi(nullptr, PS());
  const RegisterTablePpi* ppi = Ppi();
  for (int i = 0; i < 4; ++i) (*lpc)[0x60 + i] = 0xFF;
  // The third field clears and the fourth sets: 0xFFFFFFFF without 0x0000FF00 is 0xFFFF00FF, where
  // bit 0 is already 1.
  const RegisterEntry table[] = {{0x60, {}, 0x0000FF00u, 0x00000001u}};
  EXPECT_EQ(ppi->ProgramRegisters(PS(), ppi, nullptr, kLpcBase, table, 1, EfiPeiPciCfgWidthUint32), EFI_SUCCESS);
  EXPECT_EQ(Dword(0x60), 0xFFFF00FFu);
}

// A misaligned dword entry fails in the PPI: the dword table stops there, the byte table
// (where the same kind of failure comes from an empty PciCfg slot) goes on.
TEST_F(RegisterTableTest, DwordTableStopsAfterAFailureByteTableGoesOn) {
  InstallRegisterTablePpi(nullptr, PS());
  const RegisterTablePpi* ppi = Ppi();
  // Register 0x62 is not a multiple of 4, so the second entry fails. The change already made at
  // 0x60 stays, and the call still returns success.
  const RegisterEntry dwords[] = {{0x60, {}, 0, 0x11}, {0x62, {}, 0, 0x22}, {0x64, {}, 0, 0x33}};
  EXPECT_EQ(ppi->ProgramRegisters(PS(), ppi, nullptr, kLpcBase, dwords, 3, EfiPeiPciCfgWidthUint32), EFI_SUCCESS);
  EXPECT_EQ(Dword(0x60), 0x11u);
  EXPECT_EQ(Dword(0x64), 0u) << "the entry after the failing one is not applied";

  EFI_PEI_PCI_CFG2_PPI failing = pci_cfg::PciCfgInterface;
  // A lambda without captures is needed to fill a plain function pointer, so its counter is
  // static; it is set to 0 separately because a static keeps its value if the test runs again.
  static int calls;
  calls = 0;
  failing.Modify = [](const EFI_PEI_SERVICES** ps, const EFI_PEI_PCI_CFG2_PPI* self, EFI_PEI_PCI_CFG_PPI_WIDTH w,
                      UINT64 a, VOID* set, VOID* clear) -> EFI_STATUS {
    // Fails the first call only and hands later ones to the real Modify, so 0x70 stays unchanged
    // while 0x71 is still written.
    if (++calls == 1) return EFI_DEVICE_ERROR;
    return pci_cfg::Modify(ps, self, w, a, set, clear);
  };
  P()->ServicesTable.PciCfg = &failing;
  const ByteRegisterEntry bytes[] = {{0x70, 0x00, 0x01}, {0x71, 0x00, 0x02}};
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase, bytes, 2), EFI_SUCCESS);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ((*lpc)[0x70], 0x00);
  EXPECT_EQ((*lpc)[0x71], 0x02);
}

// ModifyPciRegister reports the empty slot itself, but the byte table swallows that status and
// returns success. The empty trace is then the only sign that nothing was changed.
TEST_F(RegisterTableTest, EmptyPciCfgSlotIsNotAvailableYet) {
  P()->ServicesTable.PciCfg = nullptr;
  EXPECT_EQ(ModifyPciRegister(PS(), EfiPeiPciCfgWidthUint8, kLpcBase + 0x41, 1, 0), EFI_NOT_AVAILABLE_YET);
  const ByteRegisterEntry table[] = {{0x41, 0x00, 0x05}};
  InstallRegisterTablePpi(nullptr, PS());
  const RegisterTablePpi* ppi = Ppi();
  Machine::Get().trace.clear();
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase, table, 1), EFI_SUCCESS);
  EXPECT_TRUE(Machine::Get().trace.empty());
}

// A 64-bit change reads its masks as 64-bit values: the 32 bits given are widened, the
// upper half of the register kept.
TEST_F(RegisterTableTest, QwordEntryTouchesOnlyTheGivenBits) {
  for (int i = 0; i < 8; ++i) (*lpc)[0x60 + i] = 0xFF;
  // The set mask comes before the clear mask: the low byte 0xFF is cleared and bit 0 set, leaving
  // 0x01.
  EXPECT_EQ(ModifyPciRegister(PS(), EfiPeiPciCfgWidthUint64, kLpcBase + 0x60, 0x1, 0xFF), EFI_SUCCESS);
  EXPECT_EQ(Dword(0x60), 0xFFFFFF01u);
  EXPECT_EQ(Dword(0x64), 0xFFFFFFFFu);
}

// Offsets past 0xFF carry into the function field, as the address encoding has it.
TEST_F(RegisterTableTest, OffsetCarriesIntoTheFunction) {
  pci.AddFunction(0, 31, 1, 0x8086, 0x2922);
  const ByteRegisterEntry table[] = {{0x10, 0x00, 0x5A}};
  InstallRegisterTablePpi(nullptr, PS());
  const RegisterTablePpi* ppi = Ppi();
  // 0xF0 plus 0x10 is 0x100, which addresses function 1, register 0. The entry keeps no bits, yet
  // the ID there does not take the write.
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase + 0xF0, table, 1), EFI_SUCCESS);
  EXPECT_EQ((*pci.Find(0, 31, 1))[0x00], 0x86) << "register 0 of function 1 keeps its ID";
  // The same base with 0x14 gives 0x104, register 4 of function 1, which can be written and so
  // proves where the change arrives.
  const ByteRegisterEntry table2[] = {{0x14, 0x00, 0x5A}};
  EXPECT_EQ(ppi->ProgramByteRegisters(PS(), ppi, nullptr, kLpcBase + 0xF0, table2, 1), EFI_SUCCESS);
  EXPECT_EQ((*pci.Find(0, 31, 1))[0x04], 0x5A);
}

}  // namespace
