// Lookup: arguments, matching by GUID (full or keyed) and by name (narrow or UTF-16),
// the attribute word, the size protocol, and which record wins.
#include <gtest/gtest.h>

#include "nvram/store_lookup.h"
#include "pi/variable.h"
#include "tests/nvram/store_fixture.h"

using namespace nvram_test;

namespace {

// Exercises LookupVariable on stores written record by record and then read through a guarded
// copy. A lookup checks its arguments, walks the records from the start, and returns the first
// live one whose GUID and name both match. Attributes and size are reported through the caller's
// pointers, and data is copied only when the buffer is large enough. Most tests place near misses
// beside the wanted record, so that a comparison that is too loose finds the wrong one.
TEST(NvramLookup, ArgumentsAreCheckedBeforeTheStoreIsRead) {
  const nvram::StoreView nowhere = {nullptr, 6, 0x100};  // any read would fault
  UINT32 size = 4, zero = 0;
  UINT8 data[4];
  EXPECT_EQ(nvram::LookupVariable(nowhere, nullptr, &kVendor, nullptr, &size, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::LookupVariable(nowhere, u"", &kVendor, nullptr, &size, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::LookupVariable(nowhere, u"A", nullptr, nullptr, &size, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::LookupVariable(nowhere, u"A", &kVendor, nullptr, nullptr, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::LookupVariable(nowhere, u"A", &kVendor, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 4u);
  // A null buffer is accepted when the size is zero, as that is how a caller asks for the size;
  // the call therefore gets past the argument checks.
  EXPECT_EQ(nvram::LookupVariable(nowhere, u"A", &kVendor, nullptr, &zero, nullptr), EFI_NOT_FOUND);  // no geometry
}

TEST(NvramLookup, ErasedStoreHoldsNothing) {
  GuardedStore s(Writer());
  EXPECT_EQ(Get(s.view(), u"Setup", kSetupVendor), EFI_NOT_FOUND);
  EFI_STATUS last = EFI_SUCCESS;
  EXPECT_TRUE(Names(s.view(), &last).empty());
  EXPECT_EQ(last, EFI_NOT_FOUND);
}

TEST(NvramLookup, FindsDataAndReportsAttributes) {
  auto w = Writer();
  w.Place(Var(u"First", {1, 2}));
  NvramRecordSpec rt = Var(u"Second", {3, 4, 5});
  rt.nameAttributes = NAME_RUNTIME | NAME_BOOT_SERVICE;
  w.Place(rt);
  NvramRecordSpec ta = Var(u"Third", {6});
  ta.nameAttributes = NAME_TIME_AUTH;
  w.Place(ta);
  GuardedStore s(w);
  Bytes data;
  UINT32 attributes = 0;
  ASSERT_EQ(Get(s.view(), u"Second", kVendor, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(data, (Bytes{3, 4, 5}));
  // Non-volatile (1), boot service (2) and runtime (4) together give 7; the non-volatile bit is
  // reported without being set in the record.
  EXPECT_EQ(attributes, 0x7u);
  ASSERT_EQ(Get(s.view(), u"First", kVendor, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(attributes, EFI_VARIABLE_NON_VOLATILE);
  ASSERT_EQ(Get(s.view(), u"Third", kVendor, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS);
  // The name exists, but under another GUID, so both have to match.
  EXPECT_EQ(Get(s.view(), u"Second", kSetupVendor), EFI_NOT_FOUND);
}

// The stored narrow "Setup" against requests: the comparison is exact, terminator included.
TEST(NvramLookup, NarrowNameMatchesOnlyTheSameUnits) {
  auto w = Writer();
  w.Place(Narrow(u"Setup", {0x42}));
  w.Place(Var(u"Wide\u0101", {0x43}));
  GuardedStore s(w);
  // "Setup1" and "Setu" catch a comparison that stops at the shorter name. "Wide" followed by
  // U+0001 catches one that drops the high byte, since U+0101 has the low byte 0x01.
  struct Case {
    const char16_t* request;
    EFI_STATUS want;
  } cases[] = {
      {u"Setup", EFI_SUCCESS},   {u"setup", EFI_NOT_FOUND},    {u"SETUP", EFI_NOT_FOUND},
      {u"Setup1", EFI_NOT_FOUND}, {u"Setu", EFI_NOT_FOUND},
      {u"Wide\u0101", EFI_SUCCESS}, {u"Wide\u0001", EFI_NOT_FOUND}, {u"Wide", EFI_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(s.view(), c.request, kVendor), c.want) << (int)c.request[0];
  // A unit above 0xFF whose low byte equals the stored byte does not match a narrow name.
  EXPECT_EQ(Get(s.view(), u"\u0153etup", kVendor), EFI_NOT_FOUND);
  // U+0165 has the low byte 0x65, which is "e", just as U+0153 above ends in 0x53, which is "S".
  EXPECT_EQ(Get(s.view(), u"S\u0165tup", kVendor), EFI_NOT_FOUND);
}

TEST(NvramLookup, KeyedRecordsMatchOnlyGuidsOfTheTable) {
  auto w = Writer();
  w.Place(Keyed(u"Setup", {0xAA}, 0xFC));
  w.Place(Keyed(u"Orphan", {0xBB}, 0xFF));  // key byte 0xFF: a GUID with no key
  // This GUID has the key 0xFC, but the record stores it in full.
  w.Place(Var(u"Full", {0xCC}, kSetupVendor));
  GuardedStore s(w);
  Bytes data;
  ASSERT_EQ(Get(s.view(), u"Setup", kSetupVendor, &data), EFI_SUCCESS);
  EXPECT_EQ(data, Bytes{0xAA});
  EXPECT_EQ(Get(s.view(), u"Setup", kVendor), EFI_NOT_FOUND);
  // kVendor has no key, and that must not count as equal to a stored key byte that also means no
  // key.
  EXPECT_EQ(Get(s.view(), u"Orphan", kVendor), EFI_NOT_FOUND);
  // A full-GUID record matches a GUID that has a key as well.
  ASSERT_EQ(Get(s.view(), u"Full", kSetupVendor, &data), EFI_SUCCESS);
  EXPECT_EQ(data, Bytes{0xCC});
}

TEST(NvramLookup, SizeProtocol) {
  auto w = Writer();
  w.Place(Var(u"Data", {1, 2, 3}));
  w.Place(Var(u"Empty", {}));
  GuardedStore s(w);
  UINT32 size = 0, attributes = 0;
  // Size zero with a null buffer asks for the length; the attributes are filled in on this result
  // too.
  EXPECT_EQ(nvram::LookupVariable(s.view(), u"Data", &kVendor, &attributes, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(attributes, EFI_VARIABLE_NON_VOLATILE);
  UINT8 two[2] = {0xEE, 0xEE};
  size = 2;
  EXPECT_EQ(nvram::LookupVariable(s.view(), u"Data", &kVendor, nullptr, &size, two), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  // A short buffer is left untouched, with no partial copy.
  EXPECT_EQ(two[0], 0xEE);
  size = 0;
  // A variable without data fits a buffer of size zero, so the size query itself succeeds here.
  EXPECT_EQ(nvram::LookupVariable(s.view(), u"Empty", &kVendor, nullptr, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST(NvramLookup, FirstLiveRecordWinsAndOthersArePassedOver) {
  auto w = Writer();
  NvramRecordSpec old = Var(u"Boot", {1});
  old.active = false;
  w.Place(old);
  NvramRecordSpec extended = Var(u"Boot", {2});
  extended.extension = 0x12345678;
  w.Place(extended);
  w.Place(Var(u"Boot", {3}));
  w.Place(Var(u"Boot", {4}));
  GuardedStore s(w);
  Bytes data;
  ASSERT_EQ(Get(s.view(), u"Boot", kVendor, &data), EFI_SUCCESS);
  // The inactive record and the one with an extension are skipped, 3 is the first that qualifies,
  // and the later duplicate holding 4 is never returned.
  EXPECT_EQ(data, Bytes{3});
}

TEST(NvramLookup, DamagedHeaderEndsTheWalk) {
  auto w = Writer();
  uint32_t first = w.Place(Var(u"A", {1}));
  w.Place(Var(u"B", {2}));
  GuardedStore s(w);
  s.data()[first + 3] ^= 0x10;  // a state bit outside RECORD_ACTIVE breaks the check
  // The position of "B" follows from the size in the header of "A", so once that header fails its
  // check the walk cannot go on.
  EXPECT_EQ(Get(s.view(), u"B", kVendor), EFI_NOT_FOUND);
  s.data()[first + 3] ^= 0x10;
  // The check does not cover this bit, so a record can be retired by changing it alone; its size
  // stays usable and the walk still reaches "B".
  s.data()[first + 3] ^= RECORD_ACTIVE;  // clearing RECORD_ACTIVE keeps it valid
  EXPECT_EQ(Get(s.view(), u"A", kVendor), EFI_NOT_FOUND);
  EXPECT_EQ(Get(s.view(), u"B", kVendor), EFI_SUCCESS);
}

}  // namespace
