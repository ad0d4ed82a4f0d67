// Loading defaults and summing the checksum over lists, ranges and default tables of every
// shape, this platform's and a caller's own, against the loop that states the rules one
// register at a time: the services go by stretches of registers found from the lists' bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "cmos/cmos_checksum.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_storage.h"
#include "cmos/cmos_tables.h"
#include "tests/cmos/cmos_bed.h"
#include "tests/core/guard_page.h"

namespace cmostest {
namespace {

struct Layout {
  UINT16 first, last;
  std::vector<UINT16> preserved, reserved;  // entry 0 included
  std::vector<UINT16> table;                // DefaultCount entries
  bool keep;
};

struct Outcome {
  EFI_STATUS status;
  bool short_of_defaults;
  std::array<uint8_t, 256> ram;
};

bool Holds(const std::vector<UINT16>& list, unsigned r) {
  return std::find(list.begin() + 1, list.end(), r) != list.end();
}

// The rules as stated: at each register the default index is tested first, then the lists.
Outcome Expected(const Layout& l, std::array<uint8_t, 256> ram) {
  unsigned d = 1;
  for (unsigned r = l.first; r <= l.last; ++r) {
    if (d >= l.table.size()) return {EFI_UNSUPPORTED, true, ram};
    if (Holds(l.reserved, r)) continue;
    if (l.keep && Holds(l.preserved, r)) {
      ++d;
      continue;
    }
    if (r > 0xFF) return {EFI_UNSUPPORTED, false, ram};  // no port range holds it
    ram[r] = (uint8_t)l.table[d++];
  }
  return {EFI_SUCCESS, false, ram};
}

UINT16 ExpectedSum(const Layout& l, const std::array<uint8_t, 256>& ram) {
  UINT16 sum = 0;
  for (unsigned r = l.first; r <= l.last && r <= 0xFF; ++r) {
    if (!Holds(l.preserved, r) && !Holds(l.reserved, r)) sum = (UINT16)(sum + ram[r]);
  }
  return sum;
}

std::vector<UINT16> RandomList(std::mt19937& rng, unsigned from, unsigned to) {
  std::vector<UINT16> list{0};
  const unsigned density = rng() % 4;  // none, sparse, half, dense
  for (unsigned r = from; r <= to; ++r) {
    if (density != 0 && rng() % 4 < density) list.push_back((UINT16)r);
  }
  std::shuffle(list.begin() + 1, list.end(), rng);  // order is no promise a caller keeps
  return list;
}

class CmosDefaultsWalkTest : public CmosBed {
 protected:
  Outcome Run(const Layout& l) {
    for (unsigned r = 0x0F; r < 256; ++r) rtc.ram[r] = Pattern(r);
    std::array<uint8_t, 256> before = rtc.ram;
    std::vector<uint8_t> bytes(l.table.size() * sizeof(UINT16));
    memcpy(bytes.data(), l.table.data(), bytes.size());
    GuardedBytes table(bytes);
    // No tokens: the checksum is neither read nor stored, so only the defaults reach CMOS.
    static const UINT16 kNoTokens[] = {0};
    Flags(l.keep ? CMOS_KEEP_PRESERVED : 0);
    rec.TokenTable = kNoTokens;
    rec.TokenCount = 1;
    rec.FirstRegister = l.first;
    rec.LastRegister = l.last;
    rec.DefaultTable = reinterpret_cast<UINT16*>(table.data());
    rec.DefaultCount = (UINT16)l.table.size();
    rec.PreservedList = l.preserved.data();
    rec.PreservedCount = (UINT16)l.preserved.size();
    rec.ReservedList = l.reserved.data();
    rec.ReservedCount = (UINT16)l.reserved.size();
    if (IsPlatformLists(l)) {
      rec.PreservedList = cmos::CmosPreservedList;
      rec.ReservedList = cmos::CmosReservedList;
    }
    EFI_STATUS status = cmos::LoadDefaults(&rec);
    Outcome want = Expected(l, before);
    EXPECT_EQ(status, want.status);
    EXPECT_EQ(cmos::TestAllFlags(&rec, CMOS_DEFAULTS_SHORT) != 0, want.short_of_defaults);
    // Register 0x0E mirrors the checksum flag, which the sum after a load sets as it finds it.
    for (unsigned r = 0; r < 256; ++r) {
      if (r != CMOS_REG_DIAGNOSTIC) EXPECT_EQ(rtc.ram[r], want.ram[r]) << "register 0x" << std::hex << r;
    }
    UINT16 sum = 0xFFFF;
    cmos::ComputeChecksum(&rec, &sum);
    EXPECT_EQ(sum, ExpectedSum(l, rtc.ram));
    return want;
  }
  static bool IsPlatformLists(const Layout& l) {
    return l.preserved == std::vector<UINT16>(cmos::CmosPreservedList, cmos::CmosPreservedList + CMOS_PRESERVED_COUNT) &&
           l.reserved == std::vector<UINT16>(cmos::CmosReservedList, cmos::CmosReservedList + CMOS_RESERVED_COUNT);
  }
};

TEST_F(CmosDefaultsWalkTest, MatchesTheRegisterByRegisterRules) {
  std::mt19937 rng(24);
  int shorts = 0, failures = 0, whole = 0;
  for (int round = 0; round < 400; ++round) {
    Layout l;
    l.first = (UINT16)(0x0F + rng() % 0xF8);
    l.last = (UINT16)(l.first - 1 + rng() % (0x118 - l.first));
    const bool platform = round % 5 == 0;
    if (platform) {
      l.preserved.assign(cmos::CmosPreservedList, cmos::CmosPreservedList + CMOS_PRESERVED_COUNT);
      l.reserved.assign(cmos::CmosReservedList, cmos::CmosReservedList + CMOS_RESERVED_COUNT);
    } else {
      l.preserved = RandomList(rng, l.first > 4 ? l.first - 4u : 0u, l.last + 4u);
      l.reserved = RandomList(rng, l.first > 4 ? l.first - 4u : 0u, l.last + 4u);
    }
    l.table.resize(1 + rng() % 0x120);
    for (UINT16& e : l.table) e = (UINT16)rng();
    l.keep = rng() % 2;
    SCOPED_TRACE(testing::Message() << "round " << round << ": 0x" << std::hex << l.first << "-0x" << l.last
                                    << std::dec << ", " << l.table.size() << " defaults" << (l.keep ? ", keep" : ""));
    Outcome o = Run(l);
    if (HasFailure()) return;
    shorts += o.short_of_defaults;
    failures += o.status != EFI_SUCCESS && !o.short_of_defaults;
    whole += o.status == EFI_SUCCESS;
  }
  // Each ending is met many times over.
  EXPECT_GT(shorts, 40);
  EXPECT_GT(failures, 20);
  EXPECT_GT(whole, 40);
}

}  // namespace
}  // namespace cmostest
