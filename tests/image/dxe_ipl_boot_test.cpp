// A whole boot on the host, as SEC enters the core: the post-memory list installs the DXE
// IPL, and the end of dispatch runs it through to the jump into long mode.
#include <gtest/gtest.h>

#include <cstring>

#include "core/entry.h"
#include "core/mem.h"
#include "nvram/store_format.h"
#include "pi/dxe_handoff.h"
#include "pi/status_code.h"
#include "tests/support/handoff_bed.h"

namespace {

using coretest::BigBuffer;
using coretest::CoreFile;
using coretest::DxeCoreFile;
using coretest::HostLoader;
using coretest::PeimFile;
using coretest::SecBed;
using coretest::Spec;
using coretest::StatusRecorder;
using coretest::TestGuid;
using coretest::TestVolume;

const EFI_GUID kCore = TestGuid(0xC0DE), kMemoryInit = TestGuid(0x111), kDxeCore = TestGuid(0xD0E);

TEST(DxeIplBoot, ABootWithMemoryEndsInLongModeAtTheDxeCore) {
  // The variable PPIs read the store in place: an erased one holds no memory-type table.
  sim::FixedMapping store(NVRAM_STORE_BASE, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE);
  if (!store.ok()) GTEST_SKIP() << "the NVRAM store address is not free in this process";
  std::memset(store.get(), 0xFF, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE);
  BigBuffer memory(8 << 20);
  TestVolume bfv(Spec({CoreFile(kCore), PeimFile(kMemoryInit), DxeCoreFile(kDxeCore)}));
  SecBed bed(bfv.Header());
  HostLoader loader;
  StatusRecorder status;
  bed.AddPpi(loader.PpiEntry());
  bed.AddPpi(status.PpiEntry());
  loader.SetEntry(kCore, (uint64_t)(uintptr_t)&CoreEntry);
  loader.SetEntry(kDxeCore, 0x00C0FFEE);
  loader.Add(kMemoryInit, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    EXPECT_EQ((*ps)->InstallPeiMemory(ps, (uintptr_t)memory.data(), memory.size()), EFI_SUCCESS);
  });

  sim::RunResult r = bed.Run();
  ASSERT_EQ(r.How, sim::RunResult::LongMode);
  EXPECT_EQ(r.Jump.EntryPoint, 0x00C0FFEEu);
  // The HOB list handed over is the one in permanent memory, and it describes the DXE core.
  const auto* handoff = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>((uintptr_t)r.Jump.HobList);
  ASSERT_TRUE(memory.Contains(handoff));
  EXPECT_EQ(handoff->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  bool module = false, table = false, tables = false;
  for (auto* h = &handoff->Header; h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       h = (const EFI_HOB_GENERIC_HEADER*)((const uint8_t*)h + h->HobLength)) {
    if (h->HobType == EFI_HOB_TYPE_MEMORY_ALLOCATION && h->HobLength == 72) {
      const auto* m = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION_MODULE*>(h);
      module = GuidEquals(&m->ModuleName, &kDxeCore) && m->EntryPoint == 0x00C0FFEE;
    }
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        GuidEquals(&reinterpret_cast<const EFI_HOB_GUID_TYPE*>(h)->Name, &gEfiMemoryTypeInformationGuid))
      table = h->HobLength == 24 + 64;
    if (h->HobType == EFI_HOB_TYPE_MEMORY_ALLOCATION) {
      const auto* a = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>(h);
      tables = tables || (a->AllocDescriptor.MemoryType == EfiACPIMemoryNVS &&
                          a->AllocDescriptor.MemoryBaseAddress == r.Jump.PageTables);
    }
  }
  EXPECT_TRUE(module) << "the DXE core's module HOB";
  EXPECT_TRUE(table) << "the built-in memory-type table";
  EXPECT_TRUE(tables) << "the page tables' NVS allocation";
  EXPECT_TRUE(status.Saw(SC_DXE_IPL_ENTERED));
  EXPECT_EQ(status.reports.back().value, SC_HANDOFF_TO_DXE);
  EXPECT_FALSE(status.Saw(SC_DXE_IPL_MISSING));
}

}  // namespace
