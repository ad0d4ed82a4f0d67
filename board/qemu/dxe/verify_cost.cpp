/*
 * Looks up the verifier's state HOB and turns its counters into one summary line or one
 * instruction total. Both public functions go through the same lookup, so they agree on when there
 * is no state: one then prints nothing and the other returns 0.
 */
#include "board/qemu/dxe/verify_cost.h"

#include "board/qemu/core/debug_console.h"
#include "core/hob_range.h"
#include "security/verify_state.h"

using board::DebugDecimal;
using board::DebugText;

namespace {

// The verifier's state HOB of HobList, or null when there is none of its size.
const VerifyState* FindState(const VOID* HobList) {
  const HobRange range = HobRangeOf(HobList);
  VOID* hob = reinterpret_cast<VOID*>(range.Start);
  if (EfiError(NextGuidHobInRange(range, &gVerifyStateHobGuid, &hob))) return nullptr;
  const auto* state = static_cast<const VerifyState*>(hob);
  // A HOB too short for the whole structure counts as absent, because the callers read its fields
  // without checking the length again.
  return state->Header.Header.HobLength < sizeof(VerifyState) ? nullptr : state;
}

}  // namespace

UINT64 VerificationInstructions(const VOID* HobList) {
  const VerifyState* state = FindState(HobList);
  return state == nullptr ? 0 : state->HashInstructions + state->RsaInstructions + state->KeyInstructions;
}

void PrintVerificationCost(const VOID* HobList) {
  const VerifyState* state = FindState(HobList);
  if (state == nullptr) return;
  DebugText("board: verification: ");
  DebugDecimal(state->Signatures);
  DebugText(" signatures over ");
  DebugDecimal(state->VerifiedBytes);
  DebugText(" bytes: hashing ");
  DebugDecimal(state->HashInstructions);
  DebugText(" instructions (");
  // Guards against division by zero; the quotient is rounded down, so 1000 instructions over 300
  // bytes print as 3.
  DebugDecimal(state->VerifiedBytes ? state->HashInstructions / state->VerifiedBytes : 0);
  DebugText(" per byte), RSA ");
  DebugDecimal(state->RsaInstructions);
  DebugText(" (");
  DebugDecimal(state->Signatures ? state->RsaInstructions / state->Signatures : 0);
  DebugText(" per signature), key checks ");
  DebugDecimal(state->KeyInstructions);
  DebugText("\n");
}
