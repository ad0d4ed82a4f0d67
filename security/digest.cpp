#include "security/digest.h"

#include <bearssl_hash.h>

namespace tcg {

namespace {

const br_hash_class* HashClass(UINT32 Bank) {
  switch (Bank) {
    case 0: return &br_sha1_vtable;
    case 1: return &br_sha256_vtable;
    case 2: return &br_sha384_vtable;
    default: return &br_sha512_vtable;
  }
}

}  // namespace

void DigestAll(tpm::BankSet Banks, const VOID* Data, UINTN Size, tpm::DigestSet* Out) {
  Out->Banks = Banks;
  for (UINT32 b = 0; b < tpm::kBankCount; ++b) {
    if ((Banks & tpm::BankBit(b)) == 0) continue;
    const br_hash_class* h = HashClass(b);
    br_hash_compat_context context;
    h->init(&context.vtable);
    h->update(&context.vtable, Data, Size);
    h->out(&context.vtable, Out->Digest[b]);
  }
}

}  // namespace tcg
