// The memory-initialization PEIM: QEMU's RAM needs no training, so this PEIM reads the RAM map
// QEMU hands the firmware (fw_cfg "etc/e820", through the CPU I/O PPI), describes it in HOBs
// and gives PEI 64 MiB at the top of low RAM. CMOS is no source: its RAM counts above 4 GiB
// lie in the range the CMOS services manage, which a first boot's defaults overwrite.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/fw_cfg.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/memory_init/memory_hobs.h"

using namespace board;

namespace {

void PrintPlan(const MemoryMap& Map) {
  DebugText("MemoryInit: RAM below 4 GiB ends at 0x");
  DebugHex32((UINT32)Map.LowTop);
  DebugText(", ");
  DebugDecimal(Map.HighSize);
  DebugText(" bytes above 4 GiB; permanent memory 0x");
  DebugHex32((UINT32)Map.PeiBase);
  DebugText(" + 0x");
  DebugHex32((UINT32)Map.PeiLength);
  DebugChar('\n');
}

// The RAM ranges of "etc/e820" into Map; false when the machine offers no such file.
bool ReadRamMap(const EFI_PEI_SERVICES** PeiServices, MemoryMap* Map) {
  FwCfgFile file{};
  if (FwCfgFindFile(PeiServices, "etc/e820", &file) != EFI_SUCCESS) return false;
  UINT8 table[MEMORY_MAX_RANGES * 20];
  UINT32 size = file.Size < sizeof table ? file.Size : (UINT32)sizeof table;
  if (FwCfgRead(PeiServices, file.Selector, table, size) != EFI_SUCCESS) return false;
  Map->RangeCount = ParseE820(table, size, Map->Ranges);
  return true;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI MemoryInitEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("MemoryInit", (const void*)&MemoryInitEntry);
  Report(PeiServices, EFI_PROGRESS_CODE, 0x00051005);
  MemoryMap map{};
  if (!ReadRamMap(PeiServices, &map)) DebugText("MemoryInit: no RAM map from fw_cfg (etc/e820)\n");
  if (!PlanMemory(&map)) {
    DebugText("MemoryInit: no RAM above 16 MiB\n");
    Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x00051009);
    return EFI_NOT_FOUND;
  }
  PrintPlan(map);
  EFI_STATUS status = BuildMemoryResourceHobs(PeiServices, map);
  if (status == EFI_SUCCESS) status = BuildCpuHob(PeiServices);
  if (status != EFI_SUCCESS) {
    DebugText("MemoryInit: the HOB list is full\n");
    return status;
  }
  Report(PeiServices, EFI_PROGRESS_CODE, 0x030F100B);
  status = (*PeiServices)->InstallPeiMemory(PeiServices, map.PeiBase, map.PeiLength);
  DebugText("MemoryInit: InstallPeiMemory returned 0x");
  DebugHex32(status);
  DebugChar('\n');
  return status;
}
