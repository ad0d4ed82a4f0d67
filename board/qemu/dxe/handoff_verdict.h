// The shape of a hand-off check's line: "DXE: check WHAT: details: ok" (or ": FAILED").
#pragma once

#include "board/qemu/dxe/dxe_print.h"

namespace dxe {

inline void BeginCheck(const char* What) {
  DebugText("DXE: check ");
  DebugText(What);
  DebugText(": ");
}

inline bool Verdict(bool Ok) {
  DebugText(Ok ? ": ok\n" : ": FAILED\n");
  return Ok;
}

}  // namespace dxe
