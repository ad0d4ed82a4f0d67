// The memory-initialization PEIM: QEMU's RAM needs no training, so this PEIM reads the RAM map
// QEMU hands the firmware (fw_cfg "etc/e820"), describes it in HOBs and gives PEI 64 MiB at
// the top of low RAM. CMOS is no source: its RAM counts above 4 GiB
// lie in the range the CMOS services manage, which a first boot's defaults overwrite.
// On an S3 resume PEI gets only the region a normal boot kept for it (s3_memory.h): all the
// rest belongs to the system that is waking up.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/status_names.h"
#include "board/qemu/lib/fw_cfg.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/memory_init/memory_hobs.h"
#include "board/qemu/peim/memory_init/s3_memory.h"
#include "pi/boot_mode.h"

using namespace board;

namespace {

void PrintPlan(const MemoryMap& Map) {
  DebugLiteral("MemoryInit: RAM below 4 GiB ends at 0x");
  DebugHexOf32((UINT32)Map.LowTop);
  DebugLiteral(", ");
  DebugDecimal(Map.HighSize);
  DebugLiteral(" bytes above 4 GiB; permanent memory 0x");
  DebugHexOf32((UINT32)Map.PeiBase);
  DebugLiteral(" + 0x");
  DebugHexOf32((UINT32)Map.PeiLength);
  DebugChar('\n');
}

// The RAM ranges of "etc/e820" into Map; false when the machine offers no such file.
bool ReadRamMap(MemoryMap* Map) {
  FwCfgFile file{};
  if (FwCfgFindFile("etc/e820", &file) != EFI_SUCCESS) return false;
  UINT8 table[MEMORY_MAX_RANGES * 20];
  UINT32 size = file.Size < sizeof table ? file.Size : (UINT32)sizeof table;
  if (FwCfgRead(file.Selector, table, size) != EFI_SUCCESS) return false;
  Map->RangeCount = ParseE820(table, size, Map->Ranges);
  return true;
}

void PrintRange(const char* What, UINTN WhatLength, UINT64 Base, UINT64 Length) {
  DebugBytes(What, WhatLength);
  DebugLiteral(" 0x");
  DebugHexOf32((UINT32)Base);
  DebugLiteral(" + 0x");
  DebugHexOf32((UINT32)Length);
  DebugChar('\n');
}

// What is a literal; its length, known when compiled, goes along.
template <UINTN N>
void PrintRange(const char (&What)[N], UINT64 Base, UINT64 Length) {
  PrintRange(What, N - 1, Base, Length);
}

// The range to install: the recorded S3 region on a resume; otherwise the plan's permanent
// memory, with the S3 region kept aside. A resume whose region is not known falls back to a
// normal boot, as a resume must not run in the resumed system's memory.
EFI_STATUS ChooseRange(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map, UINT64* Base, UINT64* Length) {
  EFI_BOOT_MODE mode = EFI_BOOT_WITH_FULL_CONFIGURATION;
  (*PeiServices)->GetBootMode(PeiServices, &mode);
  if (mode == EFI_BOOT_ON_S3_RESUME) {
    const char* why = "";
    if (RecordedS3Region(Map, Base, Length, &why)) {
      PrintRange("MemoryInit: S3 resume: permanent memory is the region kept for it,", *Base, *Length);
      return EFI_SUCCESS;
    }
    DebugLiteral("MemoryInit: S3 resume, but the memory record is ");
    DebugText(why);
    DebugLiteral(": normal boot\n");
    Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, 0x00051007);
    (*PeiServices)->SetBootMode(PeiServices, EFI_BOOT_WITH_FULL_CONFIGURATION);
  }
  *Base = Map.PeiBase;
  *Length = Map.PeiLength;
  PrintRange("MemoryInit: kept for PEI on an S3 resume (reserved):", Map.S3Base, Map.S3Size);
  return KeepS3Region(PeiServices, Map);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI MemoryInitEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("MemoryInit", (const void*)&MemoryInitEntry);
  Report(PeiServices, EFI_PROGRESS_CODE, 0x00051005);
  MemoryMap map{};
  if (!ReadRamMap(&map)) DebugLiteral("MemoryInit: no RAM map from fw_cfg (etc/e820)\n");
  if (!PlanMemory(&map)) {
    DebugLiteral("MemoryInit: no RAM above 16 MiB\n");
    Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x00051009);
    return EFI_NOT_FOUND;
  }
  PrintPlan(map);
  EFI_STATUS status = BuildMemoryResourceHobs(PeiServices, map);
  if (status == EFI_SUCCESS) status = BuildCpuHob(PeiServices);
  UINT64 base = 0, length = 0;
  if (status == EFI_SUCCESS) status = ChooseRange(PeiServices, map, &base, &length);
  if (status != EFI_SUCCESS) {
    DebugLiteral("MemoryInit: the HOB list is full\n");
    return status;
  }
  Report(PeiServices, EFI_PROGRESS_CODE, 0x030F100B);
  status = (*PeiServices)->InstallPeiMemory(PeiServices, base, length);
  DebugLiteral("MemoryInit: InstallPeiMemory returned ");
  WriteStatus(DebugBytes, status);
  DebugChar('\n');
  return status;
}
