#include "board/qemu/peim/stall/pm_timer.h"

#include "board/qemu/lib/peim_support.h"
#include "core/processor.h"

namespace board {

namespace {

constexpr UINT8 kLpcDevice = 31;
constexpr UINT8 kPmBaseRegister = 0x40;
constexpr UINT32 kPmBaseMask = 0xFF80;
constexpr UINT32 kTimerMask = 0x00FFFFFF;

}  // namespace

UINT16 PmBlockBase() { return (UINT16)(PciRead32(kLpcDevice, 0, kPmBaseRegister) & kPmBaseMask); }

UINT64 MicrosecondsToTicks(UINT32 Microseconds) {
  return ((UINT64)Microseconds * kPmTimerHz + 999999) / 1000000;
}

// The first read falls anywhere inside a tick, so the wait runs until one tick more than
// asked has begun: only then have Ticks whole ticks surely passed.
void WaitTicks(UINT16 PmBase, UINT64 Ticks) {
  if (Ticks == 0) return;
  UINT16 port = (UINT16)(PmBase + 8);
  UINT32 last = PortRead32(port) & kTimerMask;
  UINT64 elapsed = 0;
  while (elapsed <= Ticks) {
    UINT32 now = PortRead32(port) & kTimerMask;
    elapsed += (now - last) & kTimerMask;
    last = now;
  }
}

}  // namespace board
