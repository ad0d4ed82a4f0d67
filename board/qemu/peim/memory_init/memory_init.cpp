// The memory-initialization PEIM: QEMU's RAM needs no training, so this PEIM reads its size
// from CMOS, describes it in HOBs and gives PEI 64 MiB at the top of low RAM.
#include "board/qemu/core/debug_console.h"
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

}  // namespace

extern "C" EFI_STATUS EFIAPI MemoryInitEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("MemoryInit", (const void*)&MemoryInitEntry);
  Report(PeiServices, EFI_PROGRESS_CODE, 0x00051005);
  UINT32 above16M = 0, above4G = 0;
  ReadCmosMemoryCounts(&above16M, &above4G);
  MemoryMap map{};
  if (!PlanMemory(above16M, above4G, &map)) {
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
