// The boot-mode PEIM: tells a normal boot from a wake out of S3 before memory is initialized.
// A wake whose signals agree and whose records are sound makes the boot an S3 resume (and the
// board's S3 Resume2 PPI is installed for the end of PEI); a wake that cannot be resumed is
// reported, left in a HOB for the next phase and continues as a normal boot. The master boot
// mode PPI it installs in every case lets MemoryInit run after it.
#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/lib/s3_fallback_hob.h"
#include "board/qemu/peim/boot_mode/boot_choice.h"
#include "board/qemu/peim/boot_mode/s3_resume_ppi.h"
#include "board/qemu/peim/boot_mode/wake_signals.h"
#include "pi/boot_mode.h"

using namespace board;

namespace {

bool SignalsAny(const WakeSignals& s) {
  return (s.Pm1Status & BOARD_PM1_WAKE_STATUS) != 0 || s.CmosShutdown == BOARD_CMOS_S3_WAKE;
}

void PrintChoice(const WakeSignals& Signals, BootChoice Choice, S3RecordState Memory, S3RecordState Wake) {
  DebugLiteral("BootMode: PM1 status 0x");
  DebugHexOf32(Signals.Pm1Status, 4);
  DebugLiteral(", CMOS 0x0F 0x");
  DebugHexOf32(Signals.CmosShutdown, 2);
  DebugLiteral(": ");
  if (Choice != BootChoice::Normal && Choice != BootChoice::S3Resume) DebugLiteral("a wake from S3, but ");
  DebugText(BootChoiceText(Choice));
  if (SignalsAny(Signals)) {
    DebugLiteral(" (memory record ");
    DebugText(S3RecordStateName(Memory));
    DebugLiteral(", wake record ");
    DebugText(S3RecordStateName(Wake));
    DebugChar(')');
  }
  if (Choice != BootChoice::Normal && Choice != BootChoice::S3Resume) DebugLiteral(": normal boot");
  DebugChar('\n');
}

void LeaveFallbackHob(const EFI_PEI_SERVICES** PeiServices, const WakeSignals& Signals, BootChoice Choice) {
  VOID* raw = nullptr;
  if ((*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(S3FallbackHob), &raw) != EFI_SUCCESS)
    return;
  auto* hob = static_cast<S3FallbackHob*>(raw);
  hob->Header.Name = gBoardS3FallbackHobGuid;
  hob->StatusValue = FallbackStatusValue(Choice);
  hob->Choice = (UINT32)Choice;
  hob->Pm1Status = Signals.Pm1Status;
  hob->CmosShutdown = Signals.CmosShutdown;
  for (UINT8& b : hob->Reserved) b = 0;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI BootModeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("BootMode", (const void*)&BootModeEntry);
  const WakeSignals signals = ReadWakeSignals(PeiServices);
  S3RecordState memory = S3RecordState::Missing, wake = S3RecordState::Missing;
  if (SignalsAny(signals)) {
    memory = CheckS3MemoryRecord(*reinterpret_cast<const S3MemoryRecord*>((UINTN)BOARD_S3_MEMORY_RECORD));
    wake = CheckS3WakeRecord(reinterpret_cast<const S3WakeRecordHeader*>((UINTN)BOARD_S3_WAKE_RECORD),
                             BOARD_S3_WAKE_RECORD_MAX);
    ClearWakeSignals(PeiServices, signals);
  }
  const BootChoice choice = ChooseBoot(signals, memory, wake);
  PrintChoice(signals, choice, memory, wake);
  if (choice == BootChoice::S3Resume) {
    (*PeiServices)->SetBootMode(PeiServices, EFI_BOOT_ON_S3_RESUME);
    Report(PeiServices, EFI_PROGRESS_CODE, BOARD_SC_S3_STARTED);
  } else if (choice != BootChoice::Normal) {
    Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, FallbackStatusValue(choice));
    LeaveFallbackHob(PeiServices, signals, choice);
  }
  return InstallBootModePpis(PeiServices, choice == BootChoice::S3Resume);
}
