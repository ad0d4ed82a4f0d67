#include "board/qemu/dxe/verify_cost.h"

#include "board/qemu/core/debug_console.h"
#include "core/hob_range.h"
#include "security/verify_state.h"

using board::DebugDecimal;
using board::DebugText;

void PrintVerificationCost(const VOID* HobList) {
  const HobRange range = HobRangeOf(HobList);
  VOID* hob = reinterpret_cast<VOID*>(range.Start);
  if (EfiError(NextGuidHobInRange(range, &gVerifyStateHobGuid, &hob))) return;
  const auto* state = static_cast<const VerifyState*>(hob);
  if (state->Header.Header.HobLength < sizeof(VerifyState)) return;
  DebugText("board: verification: ");
  DebugDecimal(state->Signatures);
  DebugText(" signatures over ");
  DebugDecimal(state->VerifiedBytes);
  DebugText(" bytes: hashing ");
  DebugDecimal(state->HashInstructions);
  DebugText(" instructions (");
  DebugDecimal(state->VerifiedBytes ? state->HashInstructions / state->VerifiedBytes : 0);
  DebugText(" per byte), RSA ");
  DebugDecimal(state->RsaInstructions);
  DebugText(" (");
  DebugDecimal(state->Signatures ? state->RsaInstructions / state->Signatures : 0);
  DebugText(" per signature)\n");
}
