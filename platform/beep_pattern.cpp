// The beep pattern table and the player.
#include "platform/beep_pattern.h"

#include "platform/speaker.h"
#include "platform/stall_delay.h"
#include "platform/status_code_lists.h"

namespace status_code {

constexpr BeepPattern BeepPatternTable[] = {
    {0x00051009, 5, 900, 250000, 750000, 1, 1, 5, 2000000},  // no memory detected: endless
    {0x030F8002, 5, 900, 250000, 750000, 0, 0, 1, 2000000},
    {0x0303C01B, 8, 900, 250000, 750000, 1, 0, 1, 2000000},
    {0x0303800A, 8, 900, 250000, 750000, 1, 1, 5, 2000000},  // recovery failed: endless
    {0xFFFF001B, 11, 900, 1000000, 1000000, 1, 0, 1, 2000000},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Tones are counted in a byte on the boards this table was made for; keeping every round
// below 256 tones makes a wider counter here behave the same.
constexpr bool TonesFitInAByte() {
  for (const BeepPattern& p : BeepPatternTable) {
    if (p.BeepsPerRound > 255) return false;
  }
  return true;
}
static_assert(TonesFitInAByte(), "a round has at most 255 tones");

const BeepPattern* FindBeepPattern(EFI_STATUS_CODE_VALUE Value) {
  for (const BeepPattern* p = BeepPatternTable; p->Value != 0; ++p) {
    if (p->Value == Value) return p;
  }
  return nullptr;
}

namespace {

void RunSignalHooks(const EFI_PEI_SERVICES** PeiServices, const BeepSignalHook* Hooks) {
  for (; *Hooks; ++Hooks) (*Hooks)(PeiServices);
}

void RunStateHooks(const EFI_PEI_SERVICES** PeiServices, const BeepStateHook* Hooks, UINT8* Saved) {
  for (; *Hooks; ++Hooks) (*Hooks)(PeiServices, Saved);
}

// One round of tones; the speaker sounds only while audible rounds are left.
void PlayRound(const EFI_PEI_SERVICES** PeiServices, const BeepPattern& p, bool Audible) {
  for (UINT32 i = 0; i < p.BeepsPerRound; ++i) {
    if (p.SignalFlag == 1) RunSignalHooks(PeiServices, BeepSignalOnHooks);
    if (Audible) SpeakerOn(p.Frequency);
    StallMicroseconds(PeiServices, p.OnTime);
    if (Audible) SpeakerOff();
    if (p.SignalFlag == 1) RunSignalHooks(PeiServices, BeepSignalOffHooks);
    if (p.OffTime != 0) StallMicroseconds(PeiServices, p.OffTime);
  }
  if (p.RoundGap != 0) StallMicroseconds(PeiServices, p.RoundGap);
}

}  // namespace

void PlayBeepPattern(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_VALUE Value) {
  const BeepPattern* p = FindBeepPattern(Value);
  if (!p) return;
  UINT8 saved = 0;
  RunStateHooks(PeiServices, BeepSaveHooks, &saved);
  UINT32 rounds = p->AudibleRounds;
  while (p->RepeatForever == 1 || (p->RepeatForever == 0 && rounds != 0)) {
    PlayRound(PeiServices, *p, rounds != 0);
    if (rounds > 0) --rounds;
  }
  RunStateHooks(PeiServices, BeepRestoreHooks, &saved);
}

}  // namespace status_code
