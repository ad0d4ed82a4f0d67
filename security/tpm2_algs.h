// The PCR banks this firmware can hash, by TPM algorithm id. A bank set is a mask of
// BankBit(index) over kBanks, in this order (the order digests take in commands and the log).
#pragma once

#include "pi/base.h"

namespace tpm {

constexpr UINT16 kAlgSha1 = 0x0004, kAlgSha256 = 0x000B, kAlgSha384 = 0x000C, kAlgSha512 = 0x000D;
constexpr UINT32 kMaxDigestSize = 64;

struct BankInfo {
  UINT16 AlgId;
  UINT16 DigestSize;
  const char* Name;  // "sha256": as tools and the TPM ecosystem spell it
};

constexpr BankInfo kBanks[] = {
    {kAlgSha1, 20, "sha1"}, {kAlgSha256, 32, "sha256"}, {kAlgSha384, 48, "sha384"}, {kAlgSha512, 64, "sha512"}};
constexpr UINT32 kBankCount = sizeof(kBanks) / sizeof(kBanks[0]);

typedef UINT32 BankSet;
constexpr BankSet BankBit(UINT32 Index) { return 1u << Index; }
constexpr BankSet kAllBanks = (1u << kBankCount) - 1;

// The index of AlgId in kBanks, or kBankCount.
constexpr UINT32 BankIndexOf(UINT16 AlgId) {
  for (UINT32 i = 0; i < kBankCount; ++i)
    if (kBanks[i].AlgId == AlgId) return i;
  return kBankCount;
}

// One digest per bank of a set; only the banks of the set are meaningful.
struct DigestSet {
  BankSet Banks;
  UINT8 Digest[kBankCount][kMaxDigestSize];
};

}  // namespace tpm
