// PCI configuration PPI over the simulated 0xCF8/0xCFC mechanism, through the CpuIo slot.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpu_io.h"
#include "platform/pci_cfg.h"
#include "platform/pci_cfg_access.h"
#include "tests/platform/fake_services.h"
#include "tests/sim/machine.h"
#include "tests/sim/pci_config.h"

using sim::In;
using sim::IoAccess;
using sim::Machine;
using sim::Out;

namespace {

// Checks how the PCI configuration PPI turns an address into a select write to 0xCF8 and a data
// access at 0xCFC to 0xCFF. PciAddress packs the fields without masking them, so tests can pass
// out-of-range devices and functions and see where the excess bits land. The fixture fills the
// CpuIo slot of a fake services table, the tests call through the interface, and the simulated
// machine's trace shows the port accesses in order. The last tests replace or empty that slot to
// show that it is looked up at each call.
constexpr uint64_t PciAddress(uint32_t bus, uint32_t dev, uint32_t fn, uint32_t reg) {
  return (uint64_t)bus << 24 | dev << 16 | fn << 8 | reg;
}

class PciCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine::Get().Reset();
    pci.AttachTo(Machine::Get());
    // Configuration accesses go out through the CpuIo slot; left empty, each one would end in
    // EFI_NOT_READY.
    RefillCpuIoSlot(nullptr, fake.ps());
    lpc = pci.Find(0, 31, 0);
    // Each byte from 4 up holds its own offset, so a value read back tells which register it came
    // from. The first four bytes keep the IDs.
    for (int i = 4; i < 256; ++i) (*lpc)[i] = (uint8_t)i;
  }
  // Returns the live trace by reference, so a later access shows up in it without another call.
  const std::vector<IoAccess>& trace() { return Machine::Get().trace; }

  const EFI_PEI_PCI_CFG2_PPI* cfg = &pci_cfg::PciCfgInterface;
  platform_test::FakeServices fake;
  sim::PciConfig pci;
  sim::PciConfig::Space* lpc = nullptr;
};

// Installing fills the table slot and publishes the descriptor; refilling restores only the slot,
// so the number of installed descriptors stays at 1.
TEST_F(PciCfgTest, InstallerFillsSlotThenInstallsDescriptor) {
  EXPECT_EQ(InstallPciCfgPpi(nullptr, fake.ps()), EFI_SUCCESS);
  EXPECT_EQ(fake.table().PciCfg, cfg);
  ASSERT_EQ(fake.installed.size(), 1u);
  EXPECT_EQ(fake.installed[0]->Flags, 0x80000010u);
  EXPECT_EQ(std::memcmp(fake.installed[0]->Guid, &gEfiPeiPciCfg2PpiGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(fake.installed[0]->Ppi, cfg);
  EXPECT_EQ(cfg->Segment, 0);

  fake.table().PciCfg = nullptr;
  EXPECT_EQ(RefillPciCfgSlot(nullptr, fake.ps()), EFI_SUCCESS);
  EXPECT_EQ(fake.table().PciCfg, cfg);
  EXPECT_EQ(fake.installed.size(), 1u);
}

// The dword is the enable bit 31, the bus shifted to bit 16, the device to bit 11, the function to
// bit 8 and the register without its low two bits. The device is not cut to five bits: 33 shifted
// by 11 is 0x10800, which sets bus bit 0.
TEST(PciConfigAddress, DwordCarriesSpillsAndDrops) {
  struct Case {
    uint64_t address;
    uint32_t dword;
  } cases[] = {
      {PciAddress(0, 31, 0, 0x41), 0x8000F840u},
      {PciAddress(0xFF, 0, 0, 0), 0x80FF0000u},
      {PciAddress(0, 33, 0, 0), 0x80010800u},        // device 33: bit 5 lands in bus bit 0
      {PciAddress(0, 0xFF, 0, 0), 0x8007F800u},      // devices above 31 spill into bus bits 16-18
      {PciAddress(0, 0, 9, 0), 0x80000100u},         // function 9 keeps its low three bits
      {PciAddress(0, 0, 0, 0xFF), 0x800000FCu},      // register bits 0-1 go to the data port
      {0xDEAD'BEEF'0000'0010ull, 0x80000010u},       // extended register bits are ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pci_cfg::ConfigAddressDword(c.address), c.dword) << std::hex << c.address;
  }
}

// Register 0x41 selects dword 0x40; its low two bits, 1, move the data port from 0xCFC to 0xCFD.
TEST_F(PciCfgTest, ByteReadSelectsThenReadsItsLane) {
  uint8_t v = 0;
  EXPECT_EQ(cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint8, PciAddress(0, 31, 0, 0x41), &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x41);
  EXPECT_EQ(trace(), (std::vector<IoAccess>{Out(0xCF8, 4, 0x8000F840u), In(0xCFD, 1, 0x41)}));
}

// Words need an even register and dwords a multiple of 4. A 64-bit access needs only a multiple of
// 4 as well, since it is done as two dwords: 0x44 passes and 0x46 fails. Widths outside the four
// sizes are refused with the same status.
TEST_F(PciCfgTest, AlignmentIsCheckedBeforeAnyPortIsTouched) {
  struct Case {
    EFI_PEI_PCI_CFG_PPI_WIDTH width;
    uint32_t reg;
    EFI_STATUS status;
  } cases[] = {
      {EfiPeiPciCfgWidthUint8, 0x43, EFI_SUCCESS},           {EfiPeiPciCfgWidthUint16, 0x02, EFI_SUCCESS},
      {EfiPeiPciCfgWidthUint16, 0x03, EFI_INVALID_PARAMETER}, {EfiPeiPciCfgWidthUint32, 0x42, EFI_INVALID_PARAMETER},
      {EfiPeiPciCfgWidthUint32, 0x41, EFI_INVALID_PARAMETER}, {EfiPeiPciCfgWidthUint64, 0x44, EFI_SUCCESS},
      {EfiPeiPciCfgWidthUint64, 0x46, EFI_INVALID_PARAMETER}, {EfiPeiPciCfgWidthMaximum, 0x40, EFI_INVALID_PARAMETER},
      {8, 0x40, EFI_INVALID_PARAMETER},                       {14, 0x40, EFI_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " register " << std::hex << c.reg);
    Machine::Get().trace.clear();
    // 64-bit buffers are large enough for the widest row, and zero masks make Modify write back
    // what it read.
    uint64_t buf = 0, set = 0, clear = 0;
    uint64_t a = PciAddress(0, 31, 0, c.reg);
    EXPECT_EQ(cfg->Read(fake.ps(), cfg, c.width, a, &buf), c.status);
    EXPECT_EQ(cfg->Write(fake.ps(), cfg, c.width, a, &buf), c.status);
    EXPECT_EQ(cfg->Modify(fake.ps(), cfg, c.width, a, &set, &clear), c.status);
    // The trace must be empty exactly when the call is refused, so a rejected width or register
    // leaves even the address port alone.
    EXPECT_EQ(trace().empty(), c.status != EFI_SUCCESS);
  }
}

// The select dword drops the low bits of register 2, which reappear in the data port: 0xCFC plus 2
// is 0xCFE.
TEST_F(PciCfgTest, WordReadUsesDataPortOfRegisterLowBits) {
  uint16_t v = 0;
  cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint16, PciAddress(0, 0, 0, 0x02), &v);
  EXPECT_EQ(v, 0x29C0);
  EXPECT_EQ(trace(), (std::vector<IoAccess>{Out(0xCF8, 4, 0x80000000u), In(0xCFE, 2, 0x29C0)}));
}

// The low half goes to register 0x10 first, then the high half to 0x14, each after its own address
// select.
TEST_F(PciCfgTest, QwordWriteSelectsEachDword) {
  uint64_t v = 0x8899AABB'CCDDEEFFull;
  EXPECT_EQ(cfg->Write(fake.ps(), cfg, EfiPeiPciCfgWidthUint64, PciAddress(0, 31, 0, 0x10), &v), EFI_SUCCESS);
  std::vector<IoAccess> want{Out(0xCF8, 4, 0x8000F810u), Out(0xCFC, 4, 0xCCDDEEFFu), Out(0xCF8, 4, 0x8000F814u),
                             Out(0xCFC, 4, 0x8899AABBu)};
  EXPECT_EQ(trace(), want);
  uint64_t back = 0;
  // Reads the simulated bytes directly, so the check adds nothing to the trace.
  std::memcpy(&back, lpc->data() + 0x10, 8);
  EXPECT_EQ(back, v);
}

// 0xFC plus 4 is 0x100, which carries into the function field: the second select is 0x8000F900,
// function 1 register 0. The upper half of the result is therefore that function's device and
// vendor ID, and the lower half is the fill bytes FC to FF.
TEST_F(PciCfgTest, QwordAtLastRegisterTakesNextFunctionsFirstDword) {
  pci.AddFunction(0, 31, 1, 0x8086, 0x2922);
  uint64_t v = 0;
  cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint64, PciAddress(0, 31, 0, 0xFC), &v);
  EXPECT_EQ(v, 0x29228086'FFFEFDFCull);
  std::vector<IoAccess> want{Out(0xCF8, 4, 0x8000F8FCu), In(0xCFC, 4, 0xFFFEFDFCu), Out(0xCF8, 4, 0x8000F900u),
                             In(0xCFC, 4, 0x29228086u)};
  EXPECT_EQ(trace(), want);
}

// At function 7 the 4 added for the second dword carries out of the function bits, through
// the device bits, into the bus: the second dword is bus 1, device 0, function 0, register 0.
TEST_F(PciCfgTest, QwordAtFunction7LastRegisterCarriesIntoTheNextBus) {
  // The 4 is added to the finished select dword: 0x8000FFFC plus 4 is 0x80010000. Added to the PPI
  // address instead, it would give function 8, which is masked to 0 and stays on device 31.
  pci.AddFunction(0, 31, 7, 0x8086, 0x1111);
  pci.AddFunction(1, 0, 0, 0x1234, 0x5678);
  uint64_t v = 0;
  cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint64, PciAddress(0, 31, 7, 0xFC), &v);
  EXPECT_EQ(v >> 32, 0x56781234u);
  // The low dword is taken from the result itself, because only the second access matters here.
  std::vector<IoAccess> want{Out(0xCF8, 4, 0x8000FFFCu), In(0xCFC, 4, (uint32_t)v), Out(0xCF8, 4, 0x80010000u),
                             In(0xCFC, 4, 0x56781234u)};
  EXPECT_EQ(trace(), want);
}

// Device 33 is 32 plus 1: the 32 becomes bus bit 0, and bus 1, device 1 answers.
TEST_F(PciCfgTest, DeviceAboveThirtyOneReachesAnotherBus) {
  pci.AddFunction(1, 1, 0, 0x1234, 0x5678);
  uint32_t id = 0;
  cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint32, PciAddress(0, 33, 0, 0), &id);
  EXPECT_EQ(id, 0x56781234u);
}

// The new value is the old one with the clear bits removed and then the set bits added. For the
// byte, 0xF1 with nothing cleared and 0x04 set is 0xF5.
TEST_F(PciCfgTest, ModifyClearsThenSetsWithTheAccessWidth) {
  (*lpc)[0x44] = 0xF1;
  uint8_t set8 = 0x04, clear8 = 0x00;
  EXPECT_EQ(cfg->Modify(fake.ps(), cfg, EfiPeiPciCfgWidthUint8, PciAddress(0, 31, 0, 0x44), &set8, &clear8),
            EFI_SUCCESS);
  EXPECT_EQ((*lpc)[0x44], 0xF5);

  // Masks wider than the access must not leak into the neighbouring register.
  uint32_t set16 = 0xFFFF0080, clear16 = 0xFFFF00FF;
  (*lpc)[0x48] = 0x12, (*lpc)[0x49] = 0x34, (*lpc)[0x4A] = 0x56;
  // Only the low 16 bits of each mask count: 0x00FF clears register 0x48 and 0x0080 sets it to
  // 0x80. Register 0x49 keeps 0x34, and the upper mask bits never reach 0x4A.
  cfg->Modify(fake.ps(), cfg, EfiPeiPciCfgWidthUint16, PciAddress(0, 31, 0, 0x48), &set16, &clear16);
  EXPECT_EQ((*lpc)[0x48], 0x80);
  EXPECT_EQ((*lpc)[0x49], 0x34);
  EXPECT_EQ((*lpc)[0x4A], 0x56);

  // Bit 32 of the set mask is bit 0 of register 0x54, which goes from 0x54 to 0x55, while the
  // clear mask covers only 0x50.
  uint64_t set64 = 0x1'0000'0000ull, clear64 = 0xFFull;
  cfg->Modify(fake.ps(), cfg, EfiPeiPciCfgWidthUint64, PciAddress(0, 31, 0, 0x50), &set64, &clear64);
  EXPECT_EQ((*lpc)[0x50], 0x00);
  EXPECT_EQ((*lpc)[0x54], 0x55);  // bit 32 set on 0x54
  EXPECT_EQ((*lpc)[0x51], 0x51);
}

// A recording CPU I/O interface in the slot proves every access goes through it.
std::vector<std::tuple<bool, EFI_PEI_CPU_IO_PPI_WIDTH, uint64_t, UINTN>> g_calls;

// Logs direction, width, port and count, then fills four bytes whatever the width, so the caller's
// buffer has to hold at least a dword. The reads in this test are dwords.
EFI_STATUS EFIAPI RecordRead(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, EFI_PEI_CPU_IO_PPI_WIDTH w,
                             UINT64 a, UINTN n, VOID* b) {
  g_calls.emplace_back(false, w, a, n);
  std::memset(b, 0x5A, 4);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI RecordWrite(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, EFI_PEI_CPU_IO_PPI_WIDTH w,
                              UINT64 a, UINTN n, VOID*) {
  g_calls.emplace_back(true, w, a, n);
  return EFI_SUCCESS;
}

TEST_F(PciCfgTest, PortsGoThroughTheCpuIoSlotInForceAtTheCall) {
  EFI_PEI_CPU_IO_PPI recorder{};
  recorder.Io.Read = RecordRead;
  recorder.Io.Write = RecordWrite;
  // Replaces the slot the fixture filled, without installing the configuration PPI again; the next
  // call must already use the recorder.
  fake.table().CpuIo = &recorder;
  g_calls.clear();
  uint64_t v = 0;
  cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint64, PciAddress(0, 31, 0, 0x40), &v);
  uint16_t w = 0;
  cfg->Write(fake.ps(), cfg, EfiPeiPciCfgWidthUint16, PciAddress(0, 31, 0, 0x42), &w);
  // The 64-bit read makes two select and read pairs. The word write selects with a dword but sends
  // its data as one 16-bit access at 0xCFE.
  decltype(g_calls) want{{true, EfiPeiCpuIoWidthUint32, 0xCF8, 1}, {false, EfiPeiCpuIoWidthUint32, 0xCFC, 1},
                         {true, EfiPeiCpuIoWidthUint32, 0xCF8, 1}, {false, EfiPeiCpuIoWidthUint32, 0xCFC, 1},
                         {true, EfiPeiCpuIoWidthUint32, 0xCF8, 1}, {true, EfiPeiCpuIoWidthUint16, 0xCFE, 1}};
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(v, 0x5A5A5A5A'5A5A5A5Aull);
  EXPECT_TRUE(trace().empty());
}

// The missing interface is reported as a status before a port is touched.
TEST_F(PciCfgTest, EmptyCpuIoSlotIsNotReady) {
  fake.table().CpuIo = nullptr;
  uint32_t v = 0;
  EXPECT_EQ(cfg->Read(fake.ps(), cfg, EfiPeiPciCfgWidthUint32, 0, &v), EFI_NOT_READY);
  EXPECT_TRUE(trace().empty());
}

}  // namespace
