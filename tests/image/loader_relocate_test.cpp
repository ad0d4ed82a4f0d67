// RelocateImage: real images relocated and run, each relocation type with its FixupRecord,
// and relocation data that would reach outside the image.
#include <cstring>
#include <functional>

#include "tests/image/image_test_support.h"

namespace imgtest {
namespace {

struct Fixup {
  uint32_t rva;
  unsigned type;
};

// The relocation entries of a PE image (its RVAs equal its file offsets).
std::vector<Fixup> Fixups(const Bytes& pe) {
  PeOffsets o = Offsets(pe);
  uint32_t at = fwimage::U32At(pe, o.Directory(5)), end = at + fwimage::U32At(pe, o.Directory(5) + 4);
  std::vector<Fixup> out;
  while (at < end) {
    uint32_t page = fwimage::U32At(pe, at), size = fwimage::U32At(pe, at + 4);
    for (uint32_t i = 8; i + 2 <= size; i += 2) {
      uint16_t e = fwimage::U16At(pe, at + i);
      if (e >> 12) out.push_back({page + (e & 0xFFFu), (unsigned)(e >> 12)});
    }
    at += size;
  }
  return out;
}

TEST(LoaderRelocate, RelocatedImagesRunAtTheirNewAddress) {
  for (bool te : {false, true}) {
    SCOPED_TRACE(te ? "TE" : "PE32");
    Bytes pe = Pe32();
    Bytes file = te ? ToTe(pe) : pe;
    Loader l(file);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    ASSERT_EQ(EFI_SUCCESS, l.Relocate());
    uint64_t dest = l.ctx().ImageAddress;
    uint32_t shift = te ? fwimage::U16At(file, 6) - 40u : 0;  // the TE header sits this far into the PE layout
    uint64_t base = dest - shift;
    std::vector<Fixup> fixups = Fixups(pe);
    ASSERT_FALSE(fixups.empty());
    for (const Fixup& f : fixups) {
      ASSERT_EQ(3u, f.type);
      uint32_t value;
      std::memcpy(&value, l.dest() + f.rva - shift, 4);
      EXPECT_EQ(fwimage::U32At(pe, f.rva) - 0x400000u + (uint32_t)base, value) << f.rva;
    }
    uint64_t imageBase = te ? fwimage::U64At(Bytes(l.dest(), l.dest() + 40), 16)
                            : fwimage::U32At(Bytes(l.dest(), l.dest() + 0x400), Offsets(pe).ImageBase());
    EXPECT_EQ(base, imageBase);
    EXPECT_EQ(base + fwimage::U32At(pe, Offsets(pe).EntryRva()), l.ctx().EntryPoint);
    EXPECT_EQ(kEntryResult, l.CallEntry());
  }
}

TEST(LoaderRelocate, Pe32PlusValuesMoveBy64BitAdjust) {
  Bytes pe = Pe64();
  Loader l(pe);
  ASSERT_EQ(EFI_SUCCESS, l.Load());
  const uint64_t target = 0x7FFF00000000ull;
  ASSERT_EQ(EFI_SUCCESS, l.Relocate(target));
  std::vector<Fixup> fixups = Fixups(pe);
  ASSERT_FALSE(fixups.empty());
  for (const Fixup& f : fixups) {
    ASSERT_EQ(10u, f.type);
    uint64_t value;
    std::memcpy(&value, l.dest() + f.rva, 8);
    EXPECT_EQ(fwimage::U64At(pe, f.rva) - 0x140000000ull + target, value) << f.rva;
  }
  uint64_t imageBase;
  std::memcpy(&imageBase, l.dest() + Offsets(pe).ImageBase(), 8);
  EXPECT_EQ(target, imageBase);
  EXPECT_EQ(target + fwimage::U32At(pe, Offsets(pe).EntryRva()), l.ctx().EntryPoint);
}

TEST(LoaderRelocate, ToTheLinkedAddressNoValueChangesButBaseAndEntryAreSet) {
  for (const char* form : {"PE32", "PE32+", "TE"}) {
    SCOPED_TRACE(form);
    Bytes file = std::strcmp(form, "PE32+") == 0 ? Pe64() : std::strcmp(form, "TE") == 0 ? ToTe(Pe32()) : Pe32();
    Loader l(file);
    ASSERT_EQ(EFI_SUCCESS, l.Info());
    uint64_t linked = l.ctx().ImageAddress;
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    Bytes before(l.dest(), l.dest() + l.ctx().ImageSize);
    l.ctx().EntryPoint = 0;
    ASSERT_EQ(EFI_SUCCESS, l.Relocate(linked));
    EXPECT_EQ(0, std::memcmp(before.data(), l.dest(), before.size()));
    bool te = l.ctx().IsTe;
    uint32_t entry = te ? fwimage::U32At(file, 8) : fwimage::U32At(file, Offsets(file).EntryRva());
    EXPECT_EQ(te ? linked - fwimage::U16At(file, 6) + 40 + entry : linked + entry, l.ctx().EntryPoint);
  }
}

// Replaces the relocation directory of a PE image by one block over `page`.
void SetBlock(Bytes& pe, uint32_t page, const std::vector<uint16_t>& entries, uint32_t blockSize = 0,
              uint32_t dirSize = 0) {
  PeOffsets o = Offsets(pe);
  uint32_t at = fwimage::U32At(pe, o.Directory(5));
  uint32_t size = 8 + 2 * (uint32_t)entries.size();
  ASSERT_LE(size, 32u);
  fwimage::PutU32(pe, at, page);
  fwimage::PutU32(pe, at + 4, blockSize ? blockSize : size);
  for (size_t i = 0; i < entries.size(); i++) fwimage::PutU16(pe, at + 8 + 2 * i, entries[i]);
  fwimage::PutU32(pe, o.Directory(5) + 4, dirSize ? dirSize : size);
}

TEST(LoaderRelocate, AppliesEachTypeAndRecordsTheNewValues) {
  Bytes pe = Pe32();
  SectionInfo s = SectionAt(pe, SectionHeader(pe, ".dbgdir"));
  size_t p = s.rawPointer;
  fwimage::PutU16(pe, p + 0, 0x1111);
  fwimage::PutU16(pe, p + 4, 0x2222);
  fwimage::PutU32(pe, p + 8, 0x33333333u);
  fwimage::PutU64(pe, p + 16, 0x4444444444444444ull);
  SetBlock(pe, s.virtualAddress, {0x1000, 0x2004, 0x3008, 0xA010, 0x0000});
  Loader l(pe);
  ASSERT_EQ(EFI_SUCCESS, l.Load());
  std::vector<uint8_t> record(l.ctx().FixupRecordSize, 0xCC);
  l.ctx().FixupRecord = record.data();
  ASSERT_EQ(EFI_SUCCESS, l.Relocate(0x400000u + 0x12345678u));  // Adjust 0x12345678
  const uint8_t* d = l.dest() + s.virtualAddress;
  uint16_t high, low;
  uint32_t highlow;
  uint64_t dir64;
  std::memcpy(&high, d, 2);
  std::memcpy(&low, d + 4, 2);
  std::memcpy(&highlow, d + 8, 4);
  std::memcpy(&dir64, d + 16, 8);
  EXPECT_EQ(0x1111 + 0x1234, high);
  EXPECT_EQ(0x2222 + 0x5678, low);
  EXPECT_EQ(0x33333333u + 0x12345678u, highlow);
  EXPECT_EQ(0x4444444444444444ull + 0x12345678u, dir64);
  // 16-bit values at the next free byte, wider ones at the next multiple of their width.
  Bytes expect(16);
  fwimage::PutU16(expect, 0, high);
  fwimage::PutU16(expect, 2, low);
  fwimage::PutU32(expect, 4, highlow);
  fwimage::PutU64(expect, 8, dir64);
  EXPECT_EQ(expect, Bytes(record.begin(), record.begin() + 16));
  EXPECT_EQ(0xCC, record[16]);
}

// A HIGH entry adds the upper half of Adjust as it is, with no rounding for a lower half of
// 0x8000 or more; a value recorded after a 16-bit one is aligned to its own width.
TEST(LoaderRelocate, HighTakesTheUpperHalfUnroundedAndRecordsAreAligned) {
  Bytes pe = Pe32();
  SectionInfo s = SectionAt(pe, SectionHeader(pe, ".dbgdir"));
  size_t p = s.rawPointer;
  fwimage::PutU16(pe, p + 0, 0x1111);
  fwimage::PutU32(pe, p + 4, 0x33333333u);
  fwimage::PutU16(pe, p + 8, 0x2222);
  fwimage::PutU64(pe, p + 16, 0x4444444444444444ull);
  SetBlock(pe, s.virtualAddress, {0x1000, 0x3004, 0x2008, 0xA010});
  Loader l(pe);
  ASSERT_EQ(EFI_SUCCESS, l.Load());
  std::vector<uint8_t> record(l.ctx().FixupRecordSize, 0xCC);
  l.ctx().FixupRecord = record.data();
  ASSERT_EQ(EFI_SUCCESS, l.Relocate(0x400000u + 0x0001C000u));  // Adjust 0x0001C000
  const uint8_t* d = l.dest() + s.virtualAddress;
  EXPECT_EQ(0x1111 + 0x0001, fwimage::U16At(Bytes(d, d + 2), 0));
  EXPECT_EQ(0x2222 + 0xC000, fwimage::U16At(Bytes(d + 8, d + 10), 0));
  Bytes expect(24, 0xCC);
  fwimage::PutU16(expect, 0, 0x1111 + 0x0001);
  fwimage::PutU32(expect, 4, 0x33333333u + 0x0001C000u);
  fwimage::PutU16(expect, 8, 0x2222 + 0xC000);
  fwimage::PutU64(expect, 16, 0x4444444444444444ull + 0x0001C000u);
  EXPECT_EQ(expect, Bytes(record.begin(), record.begin() + 24));
}

// Entries in the image and entries on its last bytes (which take the bounds-tested path)
// are applied alike: each in order, an unknown type failing after the entries before it.
TEST(LoaderRelocate, EntriesBeforeAnUnknownTypeAreAppliedOnEveryPage) {
  Bytes probe = Pe32();
  uint32_t size = fwimage::U32At(probe, Offsets(probe).SizeOfImage());
  for (uint32_t page : {0u, size - 12}) {  // the second: its value ends the image
    SCOPED_TRACE(page);
    Bytes pe = Pe32();
    uint32_t value = page + 8;
    uint32_t old = fwimage::U32At(pe, value);
    SetBlock(pe, page, {0x3008, 0x5000, 0x3008});
    Loader l(pe);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    uint32_t loaded;
    std::memcpy(&loaded, l.dest() + value, 4);
    EXPECT_EQ(EFI_UNSUPPORTED, l.Relocate(0x400000u + 0x10000u));
    EXPECT_EQ(LOAD_ERROR_RELOCATION, l.ctx().LoadError);
    uint32_t now;
    std::memcpy(&now, l.dest() + value, 4);
    EXPECT_EQ(loaded + 0x10000u, now) << "old file value " << old;
    EXPECT_TRUE(l.GuardIntact());
  }
}

TEST(LoaderRelocate, RefusesRelocationsReachingOutsideTheImage) {
  struct Case {
    const char* what;
    bool te;
    std::function<void(Bytes&)> damage;
    EFI_STATUS status;
  } cases[] = {
      {"HIGHADJ (type 4)", false, [](Bytes& b) { SetBlock(b, 0x200, {0x4000, 0x0000}); }, EFI_UNSUPPORTED},
      {"an unknown type", false, [](Bytes& b) { SetBlock(b, 0x200, {0x5000}); }, EFI_UNSUPPORTED},
      {"block size 0", false, [](Bytes& b) { SetBlock(b, 0x200, {0x3000}, 0, 0x20); fwimage::PutU32(b, fwimage::U32At(b, Offsets(b).Directory(5)) + 4, 0); },
       EFI_LOAD_ERROR},
      {"block size 4", false, [](Bytes& b) { SetBlock(b, 0x200, {0x3000}, 4); }, EFI_LOAD_ERROR},
      {"block past the image", false, [](Bytes& b) { SetBlock(b, 0x200, {0x3000}, 0x10000); }, EFI_LOAD_ERROR},
      {"block header cut by the directory end", false,
       [](Bytes& b) {
         SetBlock(b, 0x200, {0x3000}, 0, 12);
         fwimage::PutU32(b, Offsets(b).Directory(5), fwimage::U32At(b, Offsets(b).SizeOfImage()) - 4);
       },
       EFI_LOAD_ERROR},
      {"entry past the image end",
       false, [](Bytes& b) { SetBlock(b, fwimage::U32At(b, Offsets(b).SizeOfImage()) - 4, {0x3002}); }, EFI_LOAD_ERROR},
      {"page whose address wraps around", false, [](Bytes& b) { SetBlock(b, 0xFFFFF000u, {0x3FFF}); }, EFI_LOAD_ERROR},
      {"directory outside the image", false,
       [](Bytes& b) { fwimage::PutU32(b, Offsets(b).Directory(5), 0xFFFFFFF0u); }, EFI_LOAD_ERROR},
      {"directory running past the image end", false,
       [](Bytes& b) { fwimage::PutU32(b, Offsets(b).Directory(5) + 4, 0x1000); }, EFI_LOAD_ERROR},
      {"TE directory inside the stripped headers", true,
       [](Bytes& te) {
         fwimage::PutU32(te, 32, fwimage::U32At(te, 24));  // a later debug directory keeps the image size
         fwimage::PutU32(te, 36, 1);
         fwimage::PutU32(te, 24, 0x10);
       },
       EFI_LOAD_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes file = k.te ? ToTe(Pe32()) : Pe32();
    k.damage(file);
    Loader l(file);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    EXPECT_EQ(k.status, l.Relocate(0x800000));
    EXPECT_EQ(LOAD_ERROR_RELOCATION, l.ctx().LoadError);
    EXPECT_TRUE(l.GuardIntact());
  }
}

// A PE relocation directory ends at its last byte: one byte left after the last block starts
// no block, two bytes do (and that block is refused). A TE directory covers all its bytes.
// The entry point names code in the image, or the relocation fails with a bad address.
TEST(LoaderRelocate, EntryPointOutsideTheImageFailsTheRelocation) {
  for (bool te : {false, true}) {
    SCOPED_TRACE(te ? "TE" : "PE32");
    Bytes pe = Pe32();
    fwimage::PutU32(pe, Offsets(pe).EntryRva(), 0xFFFFFFF0u);
    Loader l(te ? ToTe(pe) : pe);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    EXPECT_EQ(EFI_LOAD_ERROR, l.Relocate());
    EXPECT_EQ((uint32_t)LOAD_ERROR_BAD_ADDRESS, l.ctx().LoadError);
  }
}

TEST(LoaderRelocate, BytesLeftAfterTheLastBlock) {
  struct Case {
    bool te;
    uint32_t extra;
    EFI_STATUS status;
  } cases[] = {{false, 1, EFI_SUCCESS}, {false, 2, EFI_LOAD_ERROR}, {true, 1, EFI_LOAD_ERROR}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.te ? "TE" : "PE32") << " extra " << k.extra);
    Bytes pe = Pe32();
    uint32_t at = fwimage::U32At(pe, Offsets(pe).Directory(5));
    uint32_t entry = fwimage::U32At(pe, at + 8) & 0xFFFFu;
    SetBlock(pe, fwimage::U32At(pe, at), {(uint16_t)entry, 0x0000}, 0, 12 + k.extra);
    fwimage::PutU32(pe, at + 12, 0);  // what a block read there would take as its header
    fwimage::PutU32(pe, at + 16, 0);
    Loader l(k.te ? ToTe(pe) : pe);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    EXPECT_EQ(k.status, l.Relocate(0x800000));
    EXPECT_EQ(k.status == EFI_SUCCESS ? LOAD_ERROR_NONE : LOAD_ERROR_RELOCATION, l.ctx().LoadError);
  }
}

TEST(LoaderRelocate, NeverWritesPastTheFixupRecord) {
  Bytes pe = Pe32();
  Loader l(pe);
  ASSERT_EQ(EFI_SUCCESS, l.Load());
  uint8_t record[12];
  std::memset(record, 0xCC, sizeof record);
  l.ctx().FixupRecord = record;
  l.ctx().FixupRecordSize = 8;  // two of the image's 32-bit values
  EXPECT_EQ(EFI_LOAD_ERROR, l.Relocate(0x800000));
  EXPECT_EQ(LOAD_ERROR_RELOCATION, l.ctx().LoadError);
  for (size_t i = 8; i < sizeof record; i++) EXPECT_EQ(0xCC, record[i]);
}

}  // namespace
}  // namespace imgtest
