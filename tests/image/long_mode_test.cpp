// The hand-off: the address width from the CPU HOB, 1 GiB pages from CPUID, the tables in
// EfiACPIMemoryNVS pages, the register writes of the switch, and the cases that must come
// back without a switch.
#include <gtest/gtest.h>

#include "core/hob_list.h"
#include "core/ppi_database.h"
#include "image/long_mode.h"
#include "pi/status_code.h"
#include "tests/sim/machine.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace {

using coretest::CoreFixture;
using coretest::StatusRecorder;

class LongModeTest : public ::testing::Test {
 protected:
  LongModeTest() {
    sim::Machine::Get().Reset();
    core_ = std::make_unique<CoreFixture>(3 * 1024 * 1024);
    core_->Private()->PermanentMemoryReady = 1;
    EFI_PEI_PPI_DESCRIPTOR d = status_.PpiEntry();
    d.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
    statusPpi_ = d;
    InstallPpi(PS(), &statusPpi_);
  }
  const EFI_PEI_SERVICES** PS() { return core_->PeiServices(); }
  void AddCpuHob(uint8_t bits) {
    VOID* hob = nullptr;
    ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_CPU, sizeof(EFI_HOB_CPU), &hob), EFI_SUCCESS);
    static_cast<EFI_HOB_CPU*>(hob)->SizeOfMemorySpace = bits;
    static_cast<EFI_HOB_CPU*>(hob)->SizeOfIoSpace = 16;
  }
  void OneGbPages() {
    auto& cpuid = sim::Machine::Get().cpuid;
    cpuid[{0x80000000u, 0}] = {0x80000008u, 0, 0, 0};
    cpuid[{0x80000001u, 0}] = {0, 0, 0, 1u << 26};
  }
  sim::RunResult HandOff() {
    return sim::RunUntilHalt([&] {
      UINT32 tables = 0;
      result_ = BuildHandOffPageTables(PS(), &tables);
      if (!EfiError(result_)) HandOffToDxeCore(tables, 0x00345678, core_->Handoff());
    });
  }
  // Pages of the last allocation HOB (its length may carry the alignment slack of the top).
  uint64_t LastPages() { return LastAllocation()->AllocDescriptor.MemoryLength / 4096; }
  // The last allocation HOB of the list.
  const EFI_HOB_MEMORY_ALLOCATION* LastAllocation() {
    const EFI_HOB_MEMORY_ALLOCATION* last = nullptr;
    for (auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(core_->Handoff());
         h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST; h = (const EFI_HOB_GENERIC_HEADER*)((const uint8_t*)h + h->HobLength))
      if (h->HobType == EFI_HOB_TYPE_MEMORY_ALLOCATION) last = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>(h);
    return last;
  }

  std::unique_ptr<CoreFixture> core_;
  StatusRecorder status_;
  EFI_PEI_PPI_DESCRIPTOR statusPpi_{};
  EFI_STATUS result_ = 0x12345;
};

TEST_F(LongModeTest, WithoutCpuHobMaps32BitsInSevenNvsPagesAndSwitches) {
  auto& m = sim::Machine::Get();
  // Bits set beforehand show that the switch adds to CR0, CR4 and EFER instead of overwriting
  // them.
  m.cr0 = 0x00000011;   // PE, ET
  m.cr4 = 0x00000080;   // PGE, set by earlier code
  m.msrs[0xC0000080u] = 0x1;  // SCE
  sim::RunResult r = HandOff();
  ASSERT_EQ(r.How, sim::RunResult::LongMode);
  const EFI_HOB_MEMORY_ALLOCATION* tables = LastAllocation();
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->AllocDescriptor.MemoryType, EfiACPIMemoryNVS);
  EXPECT_EQ(LastPages(), 7u);
  EXPECT_EQ(r.Jump.PageTables, tables->AllocDescriptor.MemoryBaseAddress);
  EXPECT_EQ(r.Jump.EntryPoint, 0x00345678u);
  EXPECT_EQ(r.Jump.HobList, (uint32_t)(uintptr_t)core_->Handoff());
  EXPECT_EQ(r.Jump.Cr3, r.Jump.PageTables);
  // The earlier 0x80 is kept, and PAE (0x20), OSFXSR (0x200) and OSXMMEXCPT (0x400) are added.
  EXPECT_EQ(r.Jump.Cr4, 0x6A0u);
  // SCE (0x1) is kept and LME (0x100) is added.
  EXPECT_EQ(r.Jump.Efer, 0x101u);
  EXPECT_EQ(r.Jump.Cr0, 0x80000011u);
  // The PML4 names the PDPT page right after it.
  const auto* pml4 = reinterpret_cast<const uint64_t*>((uintptr_t)r.Jump.PageTables);
  EXPECT_EQ(pml4[0], (r.Jump.PageTables + 4096u) | 3u);
  EXPECT_TRUE(status_.reports.empty());
}

TEST_F(LongModeTest, CpuHobWidthAndOneGbPagesSizeTheTables) {
  AddCpuHob(46);
  OneGbPages();
  ASSERT_EQ(HandOff().How, sim::RunResult::LongMode);
  // 46 bits span 128 PDPT pages of 512 GiB each; with one PML4, four page directories and one page
  // table that makes 134.
  EXPECT_EQ(LastPages(), 134u);
}

TEST_F(LongModeTest, OneGbBitBeyondTheLastExtendedLeafIsNotBelieved) {
  AddCpuHob(46);
  sim::Machine::Get().cpuid[{0x80000001u, 0}] = {0, 0, 0, 1u << 26};  // leaf 0x80000000 says 0
  ASSERT_EQ(HandOff().How, sim::RunResult::LongMode);
  // Without 1 GiB pages the width is clamped to 39 bits: one PML4, one PDPT, 512 page directories
  // and one page table.
  EXPECT_EQ(LastPages(), 515u);
}

// A CPU HOB too short to hold SizeOfMemorySpace is no width to go by: the byte where the
// field would be belongs to the next HOB (here its type, 0x04, a width no table serves).
TEST_F(LongModeTest, CpuHobTooShortForTheWidthCountsAsNone) {
  VOID* hob = nullptr;
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_CPU, sizeof(EFI_HOB_GENERIC_HEADER), &hob), EFI_SUCCESS);
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE), &hob), EFI_SUCCESS);
  EXPECT_EQ(HandOffAddressBits(core_->Handoff()), 32u);
  ASSERT_EQ(HandOff().How, sim::RunResult::LongMode);
  EXPECT_EQ(LastPages(), 7u);
  // The next HOB length that holds the field: it is believed.
  core_ = std::make_unique<CoreFixture>(3 * 1024 * 1024);
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_CPU, sizeof(EFI_HOB_GENERIC_HEADER) + 8, &hob), EFI_SUCCESS);
  static_cast<EFI_HOB_CPU*>(hob)->SizeOfMemorySpace = 36;
  EXPECT_EQ(HandOffAddressBits(core_->Handoff()), 36u);
}

TEST_F(LongModeTest, WidthBelow32ReportsAndReturnsWithoutTablesOrSwitch) {
  AddCpuHob(31);
  EXPECT_EQ(HandOff().How, sim::RunResult::Returned);
  EXPECT_EQ(result_, EFI_UNSUPPORTED);
  EXPECT_EQ(LastAllocation(), nullptr);
  EXPECT_EQ(sim::Machine::Get().cr0 & 0x80000000u, 0u);
  EXPECT_EQ(status_.reports, (std::vector<coretest::StatusReport>{{0x80000002u, SC_DXE_HANDOFF_FAILED}}));
}

// 4-level paging reaches 48 bits: a wider machine (5-level paging, 52 bits) gets those mapped.
TEST_F(LongModeTest, WidthsAbove48AreMappedAs48) {
  const struct {
    uint8_t bits;
    bool oneGb;
    uint64_t pages;
  } cases[] = {{49, true, 518}, {52, true, 518}, {255, true, 518}, {52, false, 515}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.bits));
    core_ = std::make_unique<CoreFixture>(3 * 1024 * 1024);
    core_->Private()->PermanentMemoryReady = 1;
    InstallPpi(PS(), &statusPpi_);
    sim::Machine::Get().cpuid.clear();
    if (c.oneGb) OneGbPages();
    AddCpuHob(c.bits);
    sim::RunResult r = HandOff();
    ASSERT_EQ(r.How, sim::RunResult::LongMode);
    EXPECT_EQ(LastPages(), c.pages);
    const auto* pml4 = reinterpret_cast<const uint64_t*>((uintptr_t)r.Jump.PageTables);
    EXPECT_EQ(pml4[511] != 0, c.oneGb);  // all 512 entries in use only with 48 bits mapped
  }
}

TEST_F(LongModeTest, NoPagesForTheTablesReportsAndReturns) {
  // 16 KiB is four pages, fewer than the seven that even the default 32-bit width needs.
  core_ = std::make_unique<CoreFixture>(16 * 1024);
  core_->Private()->PermanentMemoryReady = 1;
  InstallPpi(PS(), &statusPpi_);
  EXPECT_EQ(HandOff().How, sim::RunResult::Returned);
  EXPECT_EQ(result_, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(sim::Machine::Get().cr0 & 0x80000000u, 0u);
  EXPECT_EQ(status_.reports, (std::vector<coretest::StatusReport>{{0x80000002u, SC_DXE_HANDOFF_FAILED}}));
}

}  // namespace
