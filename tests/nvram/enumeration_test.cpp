// Enumeration: store order, superseded records, keyed GUIDs, the size protocol and the
// cursor, and the refusal of a store with a block map.
#include <gtest/gtest.h>

#include <cstring>

#include "nvram/store_enum.h"
#include "tests/nvram/store_fixture.h"

using namespace nvram_test;

namespace {

// Builds a store with one record of each kind that enumeration treats differently, and drives
// NextVariable over it. The caller's name buffer and cursor carry the position between calls: an
// empty name starts from the beginning, and a success moves the cursor past the returned record. A
// buffer that is too short leaves the cursor on the record, so the same call can be repeated with
// more room. The tests depend on the order of the records placed here.
NvramStoreWriter Mixed() {
  auto w = Writer();
  NvramRecordSpec old = Narrow(u"Boot", {1});
  old.active = false;
  w.Place(old);
  w.Place(Narrow(u"Boot", {2}));
  w.Place(Keyed(u"Setup", {3}, 0xFC));
  w.Place(Keyed(u"Lost", {4}, 0x42));  // a key outside the table
  NvramRecordSpec ext = Var(u"Extended", {5});
  // Enumeration lists a record with an extension, although the lookup tests show such a record
  // being passed over.
  ext.extension = 0xCAFEF00D;
  w.Place(ext);
  w.Place(Var(u"Wide\u0101", {6}));
  return w;
}

TEST(NvramEnumeration, ListsLiveRecordsInStoreOrder) {
  GuardedStore s(Mixed());
  EFI_STATUS last = EFI_SUCCESS;
  std::vector<EFI_GUID> guids;
  auto names = Names(s.view(), &last, &guids);
  // Six records give five names, because the inactive "Boot" is skipped.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Boot", u"Setup", u"Lost", u"Extended", u"Wide\u0101"}));
  EXPECT_EQ(last, EFI_NOT_FOUND);
  ASSERT_EQ(guids.size(), 5u);
  EXPECT_EQ(std::memcmp(&guids[1], &kSetupVendor, 16), 0);
  EFI_GUID ff;
  std::memset(&ff, 0xFF, 16);
  // A key without a table row does not hide the record; its GUID is reported as all 0xFF.
  EXPECT_EQ(std::memcmp(&guids[2], &ff, 16), 0);
  EXPECT_EQ(std::memcmp(&guids[3], &kVendor, 16), 0);
}

TEST(NvramEnumeration, ShortBufferThenLongOne) {
  GuardedStore s(Mixed());
  CHAR16 name[32] = {0};
  EFI_GUID g{};
  UINT32 cursor = 0, size = sizeof(name);
  ASSERT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_SUCCESS);  // Boot
  // On success the size stays at the buffer's 64 bytes and is not reduced to the length of the
  // name.
  EXPECT_EQ(size, sizeof(name));
  size = 4;
  std::memset(&g, 0, 16);
  EXPECT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12u);  // "Setup" widened, terminator included
  // The GUID is already filled in on the short-buffer result, while the name is not.
  EXPECT_EQ(std::memcmp(&g, &kSetupVendor, 16), 0);
  EXPECT_EQ(std::u16string(name), u"Boot");  // untouched, still the previous name
  // Exactly the reported size is enough: five units and the terminator, 2 bytes each.
  size = 12;
  ASSERT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Setup");
  // UTF-16 names need 2 bytes a unit and 2 for the terminator.
  for (int i = 0; i < 2; i++) {
    // These two calls step over "Lost" and "Extended", so the next record is the one with the wide
    // name.
    size = sizeof(name);
    ASSERT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_SUCCESS);
  }
  size = 2;
  EXPECT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12u);
}

TEST(NvramEnumeration, CursorFollowsSupersededRecordsAndRestartsOnEmptyName) {
  GuardedStore s(Mixed());
  CHAR16 name[32] = {0};
  EFI_GUID g{};
  // The cursor value is deliberately meaningless; the empty name makes the call ignore it.
  UINT32 cursor = 0x1234, size = 2;
  EXPECT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_BUFFER_TOO_SMALL);
  // Both "Boot" records hold one data byte and so have equal length, which puts the live one at
  // recordSize and the record after it at twice that.
  const UINT32 recordSize = fwimage::EncodeNvramRecord(Narrow(u"Boot", {1})).size();
  EXPECT_EQ(cursor, recordSize);  // past the superseded copy, on the live one
  size = sizeof(name);
  ASSERT_EQ(nvram::NextVariable(s.view(), &size, name, &g, &cursor), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Boot");
  EXPECT_EQ(cursor, 2 * recordSize);
}

TEST(NvramEnumeration, Arguments) {
  GuardedStore s(Mixed());
  CHAR16 name[8] = {0};
  EFI_GUID g;
  UINT32 cursor = 0, size = sizeof(name), zero = 0;
  EXPECT_EQ(nvram::NextVariable(s.view(), &size, name, nullptr, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::NextVariable(s.view(), &size, nullptr, &g, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::NextVariable(s.view(), nullptr, name, &g, &cursor), EFI_INVALID_PARAMETER);
  // A size of zero is an invalid argument, not a short buffer.
  EXPECT_EQ(nvram::NextVariable(s.view(), &zero, name, &g, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(nvram::NextVariable(s.view(), &size, name, &g, nullptr), EFI_INVALID_PARAMETER);
}

// With a valid map the lookup still works, but the store cannot be enumerated.
TEST(NvramEnumeration, RefusedWithABlockMap) {
  auto w = Writer(true);
  w.Place(Var(u"Mapped", {1}));
  GuardedStore s(w);
  EXPECT_EQ(Get(s.view(), u"Mapped", kVendor), EFI_SUCCESS);
  EFI_STATUS last = EFI_SUCCESS;
  EXPECT_TRUE(Names(s.view(), &last).empty());
  // The refusal gives the same status as the normal end of a list, so a caller cannot tell it from
  // an empty store.
  EXPECT_EQ(last, EFI_NOT_FOUND);
}

}  // namespace
