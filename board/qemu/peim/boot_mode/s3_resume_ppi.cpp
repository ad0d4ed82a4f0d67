#include "board/qemu/peim/boot_mode/s3_resume_ppi.h"

#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/lib/s3_records.h"
#include "board/qemu/peim/boot_mode/boot_choice.h"
#include "board/qemu/peim/boot_mode/waking_jump.h"
#include "core/services_anchor.h"
#include "pi/hob.h"
#include "pi/ppi/master_boot_mode.h"
#include "pi/ppi/s3_resume.h"

namespace board {

namespace {

// How much of its region PEI took on the way back: HOBs and pool from the bottom (the stack
// lies below them), pages from the top.
void PrintRegionUse(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if ((*PeiServices)->GetHobList(PeiServices, &list) != EFI_SUCCESS) return;
  const auto* h = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  DebugLiteral("S3Resume: PEI ran in 0x");
  DebugHexOf32((UINT32)h->EfiMemoryBottom);
  DebugLiteral("-0x");
  DebugHexOf32((UINT32)h->EfiMemoryTop);
  DebugLiteral(": stack and HOBs up to 0x");
  DebugHexOf32((UINT32)h->EfiFreeMemoryBottom);
  DebugLiteral(", pages from 0x");
  DebugHexOf32((UINT32)h->EfiFreeMemoryTop);
  DebugLiteral(", ");
  DebugDecimal((UINT32)(h->EfiFreeMemoryTop - h->EfiFreeMemoryBottom));
  DebugLiteral(" bytes never used\n");
}

// S3RestoreConfig2: the board's resume steps once PEI is done, then the waking vector.
// Does not return on success; EFI_LOAD_ERROR when the wake record or its vector is not
// usable (reported as 0x03031004, OS wake error).
EFI_STATUS EFIAPI RestoreConfig2(EFI_PEI_S3_RESUME2_PPI*) {
  const EFI_PEI_SERVICES** ps = ReadServicesAnchor();
  const auto* wake = reinterpret_cast<const S3WakeRecordHeader*>((UINTN)BOARD_S3_WAKE_RECORD);
  const auto* memory = reinterpret_cast<const S3MemoryRecord*>((UINTN)BOARD_S3_MEMORY_RECORD);
  const S3RecordState state = CheckS3WakeRecord(wake, BOARD_S3_WAKE_RECORD_MAX);
  const UINT32 vector = wake->WakingVector;
  PrintRegionUse(ps);
  if (state != S3RecordState::Valid || !WakingVectorUsable(vector, memory->Base, memory->Size)) {
    DebugLiteral("S3Resume: the wake record is ");
    DebugText(state == S3RecordState::Valid ? "valid, but its waking vector is not usable" : S3RecordStateName(state));
    DebugChar('\n');
    Report(ps, EFI_ERROR_CODE | EFI_ERROR_MAJOR, BOARD_SC_S3_OS_WAKE_ERROR);
    return EFI_LOAD_ERROR;
  }
  DebugLiteral("S3Resume: jumping to the waking vector 0x");
  DebugHexOf32(vector);
  DebugLiteral(" @");
  DebugDecimal(InstructionStamp());
  DebugChar('\n');
  Report(ps, EFI_PROGRESS_CODE, BOARD_SC_S3_OS_WAKE);
  JumpToWakingVector(vector);
}

constexpr EFI_PEI_S3_RESUME2_PPI kResume = {RestoreConfig2};
constexpr EFI_PEI_PPI_DESCRIPTOR kModeOnly = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                              &gEfiPeiMasterBootModePpiGuid, nullptr};
constexpr EFI_PEI_PPI_DESCRIPTOR kModeAndResume[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiS3Resume2PpiGuid, const_cast<EFI_PEI_S3_RESUME2_PPI*>(&kResume)},
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMasterBootModePpiGuid, nullptr},
};

}  // namespace

EFI_STATUS InstallBootModePpis(const EFI_PEI_SERVICES** PeiServices, bool S3Resume) {
  return (*PeiServices)->InstallPpi(PeiServices, S3Resume ? kModeAndResume : &kModeOnly);
}

}  // namespace board
