// The board's choice between a normal boot and an S3 resume, from what the chipset and the
// RTC say about the last power transition and from the records a resume needs.
#pragma once

#include "board/qemu/lib/s3_records.h"
#include "pi/status_code.h"

namespace board {

struct WakeSignals {
  UINT16 Pm1Status;      // PM1 status as read; WAK_STS is set after a wake from a sleep state
  UINT8 CmosShutdown;    // CMOS register 0x0F; QEMU leaves 0xFE there when it suspends to RAM
};

enum class BootChoice : UINT32 {
  Normal,             // no sign of a wake
  S3Resume,           // both signals agree and both records are usable
  SignalsDisagree,    // one signal says wake, the other does not
  NoMemoryRecord,     // a wake, but the region kept for PEI is not recorded soundly
  NoWakeRecord,       // a wake, but the resumed system left no usable wake record
};

// Signals that agree on no wake give Normal whatever the records hold; the records are
// consulted only for a wake, the memory record first.
BootChoice ChooseBoot(const WakeSignals& Signals, S3RecordState Memory, S3RecordState Wake);

// For a fallback: the error value reported (0x00051007 memory: S3 resume failure for the
// memory record, 0x03031005 PEI module: S3 resume failed for the rest); 0 for Normal and S3Resume.
EFI_STATUS_CODE_VALUE FallbackStatusValue(BootChoice Choice);

// True when Vector may be the resumed system's: not in the low pages and temporary RAM that
// every boot rewrites, not in the legacy window, not in the region PEI ran in on the way back
// ([RegionBase, RegionBase + RegionSize)), not in flash.
bool WakingVectorUsable(UINT32 Vector, UINT64 RegionBase, UINT64 RegionSize);

// "normal boot", "S3 resume", "the wake signals disagree", ...
const char* BootChoiceText(BootChoice Choice);

}  // namespace board
