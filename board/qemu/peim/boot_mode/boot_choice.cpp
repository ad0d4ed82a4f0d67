/*
 * Decides between a normal boot and an S3 resume, and gives the reason for a fallback as a status
 * value and as log text. The decision uses only its arguments, so the caller reads the signals and
 * checks the records beforehand. The waking vector is judged separately, since that test needs the
 * region's base and size.
 */
#include "board/qemu/peim/boot_mode/boot_choice.h"

#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"

namespace board {

BootChoice ChooseBoot(const WakeSignals& Signals, S3RecordState Memory, S3RecordState Wake) {
  const bool chipset = (Signals.Pm1Status & BOARD_PM1_WAKE_STATUS) != 0;
  const bool rtc = Signals.CmosShutdown == BOARD_CMOS_S3_WAKE;
  if (!chipset && !rtc) return BootChoice::Normal;
  // No wake at all has already returned, so past this line both signals report a wake.
  if (chipset != rtc) return BootChoice::SignalsDisagree;
  if (Memory != S3RecordState::Valid) return BootChoice::NoMemoryRecord;
  if (Wake != S3RecordState::Valid) return BootChoice::NoWakeRecord;
  return BootChoice::S3Resume;
}

EFI_STATUS_CODE_VALUE FallbackStatusValue(BootChoice Choice) {
  switch (Choice) {
    case BootChoice::Normal:
    case BootChoice::S3Resume: return 0;
    case BootChoice::NoMemoryRecord: return BOARD_SC_S3_MEMORY_FAILURE;
    case BootChoice::SignalsDisagree:
    case BootChoice::NoWakeRecord: return BOARD_SC_S3_RESUME_FAILED;
  }
  // Reached only by a value outside the enumeration, which is reported as a failed resume.
  return BOARD_SC_S3_RESUME_FAILED;
}

bool WakingVectorUsable(UINT32 Vector, UINT64 RegionBase, UINT64 RegionSize) {
  const UINT64 v = Vector;
  const bool tempRam = v >= BOARD_TEMP_RAM_BASE && v < BOARD_TEMP_RAM_BASE + BOARD_TEMP_RAM_SIZE;
  const bool everyBoot = v < BOARD_LOW_RESERVED_SIZE || tempRam;
  const bool legacy = v >= 0xA0000 && v < 0x100000;
  // The offset is compared rather than the region's end, which avoids an overflowing sum. For base
  // 0x7F00000 and size 0x40000, 0x7F3FFFF is refused and 0x7F40000 passes this test.
  const bool region = v >= RegionBase && v - RegionBase < RegionSize;
  return !everyBoot && !legacy && !region && v < BOARD_FLASH_BASE;
}

const char* BootChoiceText(BootChoice Choice) {
  switch (Choice) {
    case BootChoice::Normal: return "normal boot";
    case BootChoice::S3Resume: return "S3 resume";
    case BootChoice::SignalsDisagree: return "the wake signals disagree";
    case BootChoice::NoMemoryRecord: return "no sound memory record";
    case BootChoice::NoWakeRecord: return "no sound wake record";
  }
  return "?";
}

}  // namespace board
