// The digests of a byte range in every bank of a set, with BearSSL's hashes. The range is
// read where it lies (flash, in place) in one streaming pass per bank, so only one hash
// context lives on the stack at a time.
#pragma once

#include "security/tpm2_algs.h"

namespace tcg {

void DigestAll(tpm::BankSet Banks, const VOID* Data, UINTN Size, tpm::DigestSet* Out);

}  // namespace tcg
