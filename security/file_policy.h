// Whether a firmware file may be trusted: it lies in the boot volume (the root of trust), or
// inside data that verified (a volume carried in a signed section), or the first section the
// core's section search would take its image or dependency from is a signed section that
// verifies with a trusted key. The section search drops the authentication status of what it
// opens, so the policy reads the file itself, the way the search walks it; an image, a
// dependency expression or an encapsulation of any other kind ahead of the signed section is
// refused, whatever extraction PPIs exist at the time (a later search may have more).
#pragma once

#include "pi/services.h"
#include "security/verify_state.h"

struct FileJudgement {
  bool Trusted;
  const char* Reason;  // why: "in the boot volume", "signature does not verify", ...
};

FileJudgement JudgeFile(VerifyState* State, const VOID* File);
