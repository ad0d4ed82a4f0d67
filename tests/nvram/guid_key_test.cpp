// The key table: both directions, the rows' order, the reserved key.
#include <gtest/gtest.h>

#include <cstring>

#include "nvram/guid_key.h"
#include "nvram/store_format.h"
#include "tests/nvram/store_fixture.h"

using namespace nvram_test;

namespace {

// Checks the mapping between vendor GUIDs and the one-byte keys that stand for them in keyed
// records. Known rows are tested in each direction, then every listed key is turned into a GUID
// and back. This constant is the GUID of the row with key 0x01.
constexpr EFI_GUID kFirst = {0x707C9176, 0xA4C1, 0x4E27, {0x85, 0x1D, 0x1C, 0x37, 0xB7, 0xCA, 0x73, 0xC8}};

TEST(NvramGuidKey, GuidToKey) {
  UINT8 key = 0;
  EXPECT_EQ(GuidToKey(&kSetupVendor, &key), EFI_SUCCESS);
  EXPECT_EQ(key, 0xFC);
  EXPECT_EQ(GuidToKey(&kGlobal, &key), EFI_SUCCESS);
  EXPECT_EQ(key, 0xFE);
  EXPECT_EQ(GuidToKey(&kFirst, &key), EFI_SUCCESS);
  EXPECT_EQ(key, 0x01);
  key = 0;
  EXPECT_EQ(GuidToKey(&kVendor, &key), EFI_NOT_FOUND);
  // A miss still writes the output, so the caller gets the no-key marker instead of a stale key.
  EXPECT_EQ(key, NO_GUID_KEY);
  EXPECT_EQ(GuidToKey(nullptr, &key), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GuidToKey(&kVendor, nullptr), EFI_INVALID_PARAMETER);
}

TEST(NvramGuidKey, KeyToGuid) {
  EFI_GUID g{};
  EXPECT_EQ(KeyToGuid(0xFC, &g), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(&g, &kSetupVendor, 16), 0);
  // These keys lie just outside the two runs in use, 0x01 to 0x04 and 0xF5 to 0xFE.
  for (UINT8 missing : {0x00, 0x05, 0xF4, 0xFF}) {
    EXPECT_EQ(KeyToGuid(missing, &g), EFI_NOT_FOUND) << (int)missing;
    for (int i = 0; i < 16; i++) EXPECT_EQ(reinterpret_cast<UINT8*>(&g)[i], 0xFF);
  }
  EXPECT_EQ(KeyToGuid(0x01, nullptr), EFI_INVALID_PARAMETER);
}

// Every row round-trips, and the keys are the ones the store format fixes.
TEST(NvramGuidKey, TableRowsRoundTrip) {
  const UINT8 keys[] = {0x01, 0x02, 0x03, 0x04, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
  for (UINT8 k : keys) {
    EFI_GUID g{};
    UINT8 back = 0;
    ASSERT_EQ(KeyToGuid(k, &g), EFI_SUCCESS);
    ASSERT_EQ(GuidToKey(&g, &back), EFI_SUCCESS);
    // Two rows sharing one GUID would fail here, since the search back could return only one of
    // their keys.
    EXPECT_EQ(back, k);
  }
}

}  // namespace
