// LoadImageSections: destination checks, section placement, CodeView records and the "HII"
// resource, on the toolchain-built images and variants of them.
#include <cstring>
#include <functional>

#include "tests/image/image_test_support.h"

namespace imgtest {
namespace {

// Byte offsets inside a 40-byte section header: VirtualSize, VirtualAddress, SizeOfRawData and
// PointerToRawData. Tests add them to the file offset that SectionHeader returns.
constexpr size_t kVs = 8, kVa = 12, kRaw = 16, kPtr = 20;  // section header fields

// Where a file offset or RVA of the PE image lands in a TE image (or in the PE itself).
size_t Moved(const Bytes& image, size_t value) {
  bool te = fwimage::U16At(image, 0) == EFI_TE_IMAGE_HEADER_SIGNATURE;
  // Offset 6 of a TE header holds the number of stripped bytes, and the 40-byte TE header takes
  // their place, while the stored RVAs and file offsets keep their PE values. With 0x200 bytes
  // stripped, 0x1000 becomes 0x1000 - 0x200 + 40 = 0xE28.
  return te ? value - fwimage::U16At(image, 6) + 40 : value;
}

TEST(LoaderSections, PlacesHeadersAndSectionsOfEveryForm) {
  for (const char* form : {"PE32", "PE32+", "TE"}) {
    SCOPED_TRACE(form);
    Bytes file = std::strcmp(form, "PE32+") == 0 ? Pe64() : std::strcmp(form, "TE") == 0 ? ToTe(Pe32()) : Pe32();
    Loader l(file);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    const uint8_t* d = l.dest();
    // An assertion, because the section checks below mean little if the headers were not copied
    // byte for byte.
    ASSERT_EQ(0, std::memcmp(d, file.data(), l.ctx().SizeOfHeaders));
    bool te = l.ctx().IsTe;
    // In a TE image the section table directly follows the 40-byte header and the section count is
    // the single byte at offset 4. A PE image needs its parsed offsets for both.
    size_t table = te ? 40 : Offsets(file).sectionTable;
    unsigned count = te ? file[4] : Offsets(file).sections;
    for (unsigned i = 0; i < count; i++) {
      SectionInfo s = SectionAt(file, table + i * 40);
      // Only the smaller of the two sizes is both present in the file and copied to memory. Bytes
      // beyond it are the subject of CopiesOnlyVirtualSizeAndZeroFillsWhatTheFileLacks.
      size_t n = std::min(s.virtualSize, s.rawSize);
      EXPECT_EQ(0, std::memcmp(d + Moved(file, s.virtualAddress), &file[Moved(file, s.rawPointer)], n)) << i;
    }
    // The TE entry point at offset 8 is still an RVA of the PE layout, so it goes through Moved
    // like the section addresses.
    uint32_t entryRva = te ? fwimage::U32At(file, 8) : fwimage::U32At(file, Offsets(file).EntryRva());
    EXPECT_EQ(l.ctx().ImageAddress + Moved(file, entryRva), l.ctx().EntryPoint);
    EXPECT_EQ(nullptr, l.ctx().FixupRecord);
    EXPECT_EQ(0u, l.ctx().HiiResource);
    EXPECT_TRUE(l.GuardIntact());
  }
}

TEST(LoaderSections, FixupRecordSizeAllowsEachEntryItsValue) {
  Bytes pe32 = Pe32(), pe64 = Pe64();
  Loader a(pe32), b(pe64), t(ToTe(pe32));
  ASSERT_EQ(EFI_SUCCESS, a.Load());
  ASSERT_EQ(EFI_SUCCESS, b.Load());
  ASSERT_EQ(EFI_SUCCESS, t.Load());
  // A relocation entry takes 2 bytes, so half the directory size is an upper bound on the entry
  // count, with each 8-byte block header counted as four entries. A 12-byte directory gives 6 * 4
  // = 24 bytes for its two real entries. PE32+ reserves 8 bytes per entry because its values are
  // 64 bits wide.
  EXPECT_EQ(fwimage::U32At(pe32, Offsets(pe32).Directory(5) + 4) / 2 * 4, a.ctx().FixupRecordSize);
  EXPECT_EQ(fwimage::U32At(pe64, Offsets(pe64).Directory(5) + 4) / 2 * 8, b.ctx().FixupRecordSize);
  EXPECT_EQ(a.ctx().FixupRecordSize, t.ctx().FixupRecordSize);
}

TEST(LoaderSections, CopiesOnlyVirtualSizeAndZeroFillsWhatTheFileLacks) {
  Bytes file = Pe32();
  size_t text = SectionHeader(file, ".text"), data = SectionHeader(file, ".data"), rsrc = SectionHeader(file, ".rsrc");
  SectionInfo t = SectionAt(file, text), dt = SectionAt(file, data), rs = SectionAt(file, rsrc);
  // Without file padding after .text, the loop that looks for untouched fill bytes would check
  // nothing.
  ASSERT_LT(t.virtualSize, t.rawSize);
  fwimage::PutU32(file, data + kRaw, 8);  // the rest of .data, non-zero in the file, must come out zero
  fwimage::PutU32(file, rsrc + kVs, 0);   // VirtualSize 0: the raw data is copied
  // Guards the zero-fill check below: if the file held only zeros here, copying too much would
  // look the same as clearing.
  ASSERT_TRUE(std::any_of(&file[dt.rawPointer + 8], &file[dt.rawPointer + dt.virtualSize], [](uint8_t v) { return v; }));
  Loader l(file);
  ASSERT_EQ(EFI_SUCCESS, l.Load());
  const uint8_t* d = l.dest();
  // Padding past VirtualSize must not reach memory, so the destination keeps the fill pattern it
  // had before the load.
  for (uint32_t i = t.virtualSize; i < t.rawSize; i++) EXPECT_EQ(kFill, d[t.virtualAddress + i]) << i;
  EXPECT_EQ(0, std::memcmp(d + dt.virtualAddress, &file[dt.rawPointer], 8));
  for (uint32_t i = 8; i < dt.virtualSize; i++) EXPECT_EQ(0, d[dt.virtualAddress + i]) << i;
  // Clearing stops exactly at VirtualSize; the next byte still has the fill pattern.
  EXPECT_EQ(kFill, d[dt.virtualAddress + dt.virtualSize]);
  EXPECT_EQ(0, std::memcmp(d + rs.virtualAddress, &file[rs.rawPointer], rs.rawSize));
}

// Runs ReadImageInfo, lets `set` change the context, then LoadImageSections.
EFI_STATUS LoadWith(Loader& l, const std::function<void(ImageLoadContext&, uint8_t* buffer)>& set, ExecMemory& mem) {
  // ReadImageInfo comes first because it fills the fields, such as ImageSize, that `set` then
  // alters.
  EFI_STATUS s = l.Info();
  if (EfiError(s)) return s;
  // Set before `set` runs, so that a case can shift or replace the address. Nothing here compares
  // ImageSize with the size of `mem`, so the caller must allocate enough, including room for a
  // shifted address.
  l.ctx().ImageAddress = (uintptr_t)mem.get();
  set(l.ctx(), mem.get());
  return l.ops()->LoadImageSections(l.ops(), &l.ctx());
}

// Each case may edit the PE bytes through `image`, the context through `set`, or both; nullptr
// leaves that side alone. `image` also receives the buffer address, so that a case can link the
// image at its destination.
TEST(LoaderSections, ChecksTheDestinationInOrder) {
  struct Case {
    const char* what;
    bool te;
    std::function<void(Bytes&, uint8_t*)> image;
    std::function<void(ImageLoadContext&, uint8_t*)> set;
    EFI_STATUS status;
    uint32_t loadError;
  } cases[] = {
      {"smaller than the image", false, nullptr, [](ImageLoadContext& c, uint8_t*) { c.ImageSize--; },
       EFI_BUFFER_TOO_SMALL, LOAD_ERROR_TOO_SMALL},
      {"address 0", false, nullptr, [](ImageLoadContext& c, uint8_t*) { c.ImageAddress = 0; }, EFI_INVALID_PARAMETER,
       LOAD_ERROR_BAD_ADDRESS},
      {"stripped runtime driver",
       false,
       [](Bytes& b, uint8_t* at) {
         // Characteristics bit 1 marks the relocations as stripped and subsystem 12 is an EFI
         // runtime driver. ImageBase is set to the buffer so that the address rule is met and only
         // the subsystem can cause the refusal. The field has 32 bits, so the buffer must lie
         // below 4 GiB.
         PeOffsets o = Offsets(b);
         fwimage::PutU16(b, o.Characteristics(), fwimage::U16At(b, o.Characteristics()) | 1);
         fwimage::PutU16(b, o.Subsystem(), 12);
         fwimage::PutU32(b, o.ImageBase(), (uint32_t)(uintptr_t)at);
       },
       nullptr, EFI_LOAD_ERROR, LOAD_ERROR_BAD_SUBSYSTEM},
      {"stripped image away from its linked address",
       false,
       [](Bytes& b, uint8_t*) {
         // ImageBase keeps its linked value, which differs from the buffer address, and without
         // relocations the image cannot run anywhere else.
         PeOffsets o = Offsets(b);
         fwimage::PutU16(b, o.Characteristics(), fwimage::U16At(b, o.Characteristics()) | 1);
       },
       nullptr, EFI_INVALID_PARAMETER, LOAD_ERROR_BAD_ADDRESS},
      {"stripped image at its linked address",
       false,
       [](Bytes& b, uint8_t* at) {
         PeOffsets o = Offsets(b);
         fwimage::PutU16(b, o.Characteristics(), fwimage::U16At(b, o.Characteristics()) | 1);
         fwimage::PutU32(b, o.ImageBase(), (uint32_t)(uintptr_t)at);
       },
       nullptr, EFI_SUCCESS, LOAD_ERROR_NONE},
      {"PE off its section alignment", false, nullptr, [](ImageLoadContext& c, uint8_t*) { c.ImageAddress += 4; },
       EFI_INVALID_PARAMETER, LOAD_ERROR_MISALIGNED},
      {"TE has no alignment rule", true, nullptr, [](ImageLoadContext& c, uint8_t*) { c.ImageAddress += 4; },
       EFI_SUCCESS, LOAD_ERROR_NONE},
      {"buffer running past the address space", false, nullptr,
       [](ImageLoadContext& c, uint8_t*) { c.ImageAddress = 0xFFFFFF00u; }, EFI_INVALID_PARAMETER,
       LOAD_ERROR_BAD_ADDRESS},
      {"zero section alignment", false, [](Bytes& b, uint8_t*) { fwimage::PutU32(b, Offsets(b).Field(32, 32), 0); }, nullptr,
       EFI_INVALID_PARAMETER, LOAD_ERROR_MISALIGNED},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ExecMemory mem(0x2000);
    Bytes file = Pe32();
    // Runs after the allocation, since some cases store the buffer address in the image, and
    // before ToTe, since the edits use PE offsets.
    if (k.image) k.image(file, mem.get());
    Loader l(k.te ? ToTe(file) : file);
    // Calling an empty std::function throws, so a case without `set` gets a function that does
    // nothing.
    EXPECT_EQ(k.status, LoadWith(l, k.set ? k.set : [](ImageLoadContext&, uint8_t*) {}, mem));
    EXPECT_EQ(k.loadError, l.ctx().LoadError);
    // Refusals must leave the buffer untouched. Misaligned cases are left out: the test makes no
    // claim about the buffer there.
    if (k.status != EFI_SUCCESS && k.loadError != LOAD_ERROR_MISALIGNED) EXPECT_EQ(kFill, mem.get()[0]);
  }
}

TEST(LoaderSections, StrippedImageIsNeverRelocated) {
  ExecMemory mem(0x2000);
  Bytes file = Pe32();
  PeOffsets o = Offsets(file);
  fwimage::PutU16(file, o.Characteristics(), fwimage::U16At(file, o.Characteristics()) | 1);
  // A stripped image loads only at its linked address, so ImageBase has to match the buffer before
  // LoadWith can succeed.
  fwimage::PutU32(file, o.ImageBase(), (uint32_t)(uintptr_t)mem.get());
  Loader l(file);
  ASSERT_EQ(EFI_SUCCESS, LoadWith(l, [](ImageLoadContext&, uint8_t*) {}, mem));
  EXPECT_EQ(1, l.ctx().NoRelocations);
  Bytes before(mem.get(), mem.get() + l.ctx().ImageSize);
  l.ctx().RelocationTarget = 0x800000;
  // The target differs from the load address, yet the call reports success and, as the comparison
  // below shows, changes no byte. It goes through ops because the image lies in `mem`.
  EXPECT_EQ(EFI_SUCCESS, l.ops()->RelocateImage(l.ops(), &l.ctx()));
  EXPECT_EQ(0, std::memcmp(before.data(), mem.get(), before.size()));
}

TEST(LoaderSections, RefusesSectionsAndHeadersOutsideTheImage) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    EFI_STATUS status;
    uint32_t loadError;
  } cases[] = {
      {"section starting at the image end",
       [](Bytes& b) { fwimage::PutU32(b, SectionHeader(b, ".reloc") + kVa, fwimage::U32At(b, Offsets(b).SizeOfImage())); },
       EFI_LOAD_ERROR, LOAD_ERROR_SECTION},
      {"section running past the image end", [](Bytes& b) { fwimage::PutU32(b, SectionHeader(b, ".data") + kVs, 0x10000); },
       EFI_LOAD_ERROR, LOAD_ERROR_SECTION},
      {"section whose end wraps around",
       [](Bytes& b) {
         fwimage::PutU32(b, SectionHeader(b, ".data") + kVa, 0xFFFFFF00u);
         fwimage::PutU32(b, SectionHeader(b, ".data") + kVs, 0x200);
       },
       EFI_LOAD_ERROR, LOAD_ERROR_SECTION},
      {"raw data longer than the image with VirtualSize 0",
       [](Bytes& b) {
         fwimage::PutU32(b, SectionHeader(b, ".reloc") + kVs, 0);
         fwimage::PutU32(b, SectionHeader(b, ".reloc") + kRaw, 0x1000);
       },
       EFI_LOAD_ERROR, LOAD_ERROR_SECTION},
      {"section written over the section table",
       [](Bytes& b) { fwimage::PutU32(b, SectionHeader(b, ".data") + kVa, (uint32_t)Offsets(b).sections); },
       EFI_LOAD_ERROR, LOAD_ERROR_SECTION},
      {"section data past the file end", [](Bytes& b) { fwimage::PutU32(b, SectionHeader(b, ".data") + kPtr, 0x7FFFFF00); },
       EFI_LOAD_ERROR, LOAD_ERROR_READ},
      {"headers larger than the image", [](Bytes& b) { fwimage::PutU32(b, Offsets(b).SizeOfHeaders(), 0x10000); },
       EFI_LOAD_ERROR, LOAD_ERROR_BAD_HEADER},
      {"section table running out of the headers", [](Bytes& b) { fwimage::PutU16(b, Offsets(b).pe + 6, Offsets(b).sections + 1); },
       EFI_LOAD_ERROR, LOAD_ERROR_BAD_HEADER},
      {"file cut inside the headers", [](Bytes& b) { b.resize(fwimage::U32At(b, Offsets(b).SizeOfHeaders()) - 1); },
       EFI_LOAD_ERROR, LOAD_ERROR_READ},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes file = Pe32();
    k.damage(file);
    Loader l(file);
    EXPECT_EQ(k.status, l.Load());
    EXPECT_EQ(k.loadError, l.ctx().LoadError);
    EXPECT_TRUE(l.GuardIntact());
  }
}

// A debug directory in the image's .dbgdir section with one CodeView entry.
struct CodeView {
  size_t entry;      // file offset of the entry
  uint32_t entryRva;
};
// Overwrites the first 28 bytes of .dbgdir with one debug directory entry and points data
// directory 6 at it. An `rva` of 0 means the record is not mapped by a section and must be read
// from `fileOffset`. The record itself is left to the caller.
CodeView AddCodeViewEntry(Bytes& pe, uint32_t rva, uint32_t fileOffset, uint32_t size) {
  size_t dbg = SectionHeader(pe, ".dbgdir");
  SectionInfo s = SectionAt(pe, dbg);
  size_t e = s.rawPointer;
  std::fill(&pe[e], &pe[e + 28], 0);
  fwimage::PutU32(pe, e + 12, EFI_IMAGE_DEBUG_TYPE_CODEVIEW);
  fwimage::PutU32(pe, e + 16, size);
  fwimage::PutU32(pe, e + 20, rva);
  fwimage::PutU32(pe, e + 24, fileOffset);
  PeOffsets o = Offsets(pe);
  fwimage::PutU32(pe, o.Directory(6), s.virtualAddress);
  fwimage::PutU32(pe, o.Directory(6) + 4, 28);
  return {e, s.virtualAddress};
}

// Builds a 36-byte record: the 4-byte signature, 20 filler bytes where the GUID and age belong,
// then the 11 characters of the name and its terminator at offset 24.
Bytes RsdsRecord() {
  Bytes r = {'R', 'S', 'D', 'S'};
  r.resize(24, 0x11);
  for (char c : std::string("fixture.pdb")) r.push_back((uint8_t)c);
  r.push_back(0);
  return r;
}

TEST(LoaderSections, CodeViewDataOutsideEverySectionIsAppendedAfterTheLast) {
  for (bool te : {false, true}) {
    SCOPED_TRACE(te ? "TE" : "PE32");
    Bytes pe = Pe32();
    Bytes record = RsdsRecord();
    // The file size is taken before the record is inserted, so it is exactly the offset where the
    // record will start.
    CodeView cv = AddCodeViewEntry(pe, 0, (uint32_t)pe.size(), (uint32_t)record.size());
    pe.insert(pe.end(), record.begin(), record.end());
    SectionInfo last = SectionAt(pe, SectionHeader(pe, ".reloc"));
    // The record goes after whichever is larger, the section's virtual or raw size, so that it
    // cannot overlap the last section.
    uint32_t target = last.virtualAddress + std::max(last.virtualSize, last.rawSize);
    Bytes file = te ? ToTe(pe) : pe;
    Loader l(file);
    ASSERT_EQ(EFI_SUCCESS, l.Info());
    EXPECT_EQ(cv.entryRva, l.ctx().DebugEntryRva);
    uint32_t sizeOfImage = fwimage::U32At(pe, Offsets(pe).SizeOfImage());
    // For a PE image the reported size grows by the record. For a TE image it does not, so the
    // record has to fit in the space already there.
    EXPECT_EQ(te ? sizeOfImage : sizeOfImage + record.size(), l.ctx().ImageSize);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    uint8_t* at = l.dest() + Moved(file, target);
    EXPECT_EQ(at, l.ctx().CodeViewRecord);
    EXPECT_EQ(0, std::memcmp(at, record.data(), record.size()));
    EXPECT_STREQ("fixture.pdb", static_cast<const char*>(l.ctx().PdbName));
    uint32_t storedRva;
    // Offset 20 of the loaded entry is the record's RVA, 0 in the file. The loader fills it in
    // with a PE-layout value, even for TE, hence the comparison with `target` rather than the
    // moved address.
    std::memcpy(&storedRva, l.dest() + Moved(file, cv.entryRva) + 20, 4);
    EXPECT_EQ(target, storedRva);
    EXPECT_TRUE(l.GuardIntact());
  }
}

TEST(LoaderSections, MappedCodeViewRecordNamesItsDebugFile) {
  struct Case {
    const char* signature;
    // Offset of the name in the record, or -1 if the signature is unknown; the record is then
    // still reported, but without a name.
    ptrdiff_t nameAt;
  } cases[] = {{"NB10", 16}, {"RSDS", 24}, {"XXXX", -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.signature);
    Bytes pe = Pe32();
    SectionInfo s = SectionAt(pe, SectionHeader(pe, ".dbgdir"));
    // The record starts at 32, clear of the 28-byte entry, and the same distance is used for RVA
    // and file offset because both name the same section bytes.
    AddCodeViewEntry(pe, s.virtualAddress + 32, s.rawPointer + 32, 40);
    std::memcpy(&pe[s.rawPointer + 32], k.signature, 4);
    Loader l(pe);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    uint8_t* record = l.dest() + s.virtualAddress + 32;
    EXPECT_EQ(record, l.ctx().CodeViewRecord);
    EXPECT_EQ(k.nameAt < 0 ? nullptr : record + k.nameAt, l.ctx().PdbName);
    EXPECT_EQ(fwimage::U32At(pe, Offsets(pe).SizeOfImage()), l.ctx().ImageSize);
  }
}

// The name is a string in the image: one whose terminator would lie past the image end is
// reported absent (here the unmapped record, appended last, ends the image).
TEST(LoaderSections, PdbNameWithoutATerminatorInTheImageIsAbsent) {
  for (bool terminated : {true, false}) {
    SCOPED_TRACE(terminated ? "terminated" : "unterminated");
    Bytes pe = Pe32();
    Bytes record = RsdsRecord();
    // Shortens the record from 36 to 35 bytes, and the entry's size with it, so the name runs up
    // to the last byte of the image.
    if (!terminated) record.pop_back();
    AddCodeViewEntry(pe, 0, (uint32_t)pe.size(), (uint32_t)record.size());
    pe.insert(pe.end(), record.begin(), record.end());
    Loader l(pe);
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    ASSERT_NE(nullptr, l.ctx().CodeViewRecord);
    // Proves the setup: the record ends exactly at the image end, so no stray zero byte inside the
    // image can terminate the name.
    ASSERT_EQ(l.dest() + l.ctx().ImageSize, static_cast<uint8_t*>(l.ctx().CodeViewRecord) + record.size());
    if (terminated) {
      EXPECT_STREQ("fixture.pdb", static_cast<const char*>(l.ctx().PdbName));
    } else {
      EXPECT_EQ(nullptr, l.ctx().PdbName);
    }
  }
}

TEST(LoaderSections, RefusesCodeViewDataThatCannotBePlaced) {
  struct Case {
    const char* what;
    bool te;
    uint32_t rva, fileOffset, size;  // fileOffset 0: the file's end
  } cases[] = {
      {"mapped record outside the image", false, 0x7FFFFFF0u, 0x300, 0x20},
      {"unmapped record past the file end", false, 0, 0x7FFFFF00u, 0x20},
      {"unmapped record larger than a TE image has room for", true, 0, 0, 0x4000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes pe = Pe32();
    AddCodeViewEntry(pe, k.rva, k.fileOffset ? k.fileOffset : (uint32_t)pe.size(), k.size);
    // Adds as many bytes as the record claims, so the oversized TE case is refused for lack of
    // room in the image and not because the file is short.
    pe.resize(pe.size() + k.size, 0x77);
    Loader l(k.te ? ToTe(pe) : pe);
    EXPECT_EQ(EFI_LOAD_ERROR, l.Load());
    EXPECT_EQ(LOAD_ERROR_READ, l.ctx().LoadError);
    EXPECT_TRUE(l.GuardIntact());
  }
}

// A resource tree in the image's .rsrc section: root -> "HII" named entry -> `depth`
// subdirectories -> data entry. Offsets inside are root-relative.
void AddHiiTree(Bytes& pe, unsigned depth, const char* name = "HII") {
  size_t rsrc = SectionHeader(pe, ".rsrc");
  SectionInfo s = SectionAt(pe, rsrc);
  size_t r = s.rawPointer;
  std::fill(&pe[r], &pe[r + s.rawSize], 0);
  // The high bit marks an offset as leading to a subdirectory or, in an entry's name field, to a
  // string.
  const uint32_t kDir = 0x80000000u;
  const uint32_t subdirs[] = {0x20, 0x38, 0x50};
  fwimage::PutU16(pe, r + 12, 1);  // root: one named entry
  fwimage::PutU32(pe, r + 0x10, kDir | 0x80);
  fwimage::PutU32(pe, r + 0x14, depth >= 1 ? kDir | subdirs[0] : 0x70);
  // All three subdirectories are written, but only the first `depth` are reachable. For depth 2
  // the root leads to 0x20, that one to 0x38, and 0x38 to the data entry at 0x70.
  for (unsigned i = 0; i < 3; i++) {
    fwimage::PutU16(pe, r + subdirs[i] + 14, 1);  // one id entry
    fwimage::PutU32(pe, r + subdirs[i] + 16, 1);
    fwimage::PutU32(pe, r + subdirs[i] + 20, depth >= i + 2 ? kDir | subdirs[i + 1] : 0x70);
  }
  // The data entry stores an RVA, unlike the root-relative offsets elsewhere in the tree, so the
  // section address is added.
  fwimage::PutU32(pe, r + 0x70, s.virtualAddress + 0xA0);
  fwimage::PutU32(pe, r + 0x74, 0x10);
  // Resource names carry a 16-bit length followed by UTF-16 units, with no terminator.
  fwimage::PutU16(pe, r + 0x80, 3);
  for (int i = 0; i < 3; i++) fwimage::PutU16(pe, r + 0x82 + 2 * i, (uint16_t)name[i]);
}

TEST(LoaderSections, FindsTheHiiResourceThroughAtMostTwoSubdirectories) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> tree;
    bool found;
  } cases[] = {
      {"data entry right below the name", [](Bytes& b) { AddHiiTree(b, 0); }, true},
      {"one subdirectory", [](Bytes& b) { AddHiiTree(b, 1); }, true},
      {"two subdirectories", [](Bytes& b) { AddHiiTree(b, 2); }, true},
      {"still a directory after two descents", [](Bytes& b) { AddHiiTree(b, 3); }, false},
      {"another name", [](Bytes& b) { AddHiiTree(b, 1, "HIX"); }, false},
      {"subdirectory outside the image",
       [](Bytes& b) {
         AddHiiTree(b, 1);
         // The high bit is set, so this reads as a subdirectory at offset 0x7FFFFFF0, far beyond
         // the image.
         fwimage::PutU32(b, SectionAt(b, SectionHeader(b, ".rsrc")).rawPointer + 0x14, 0xFFFFFFF0u);
       },
       false},
      {"name string outside the image",
       [](Bytes& b) {
         AddHiiTree(b, 1);
         fwimage::PutU32(b, SectionAt(b, SectionHeader(b, ".rsrc")).rawPointer + 0x10, 0xFFFFFFFEu);
       },
       false},
      {"data outside the image",
       [](Bytes& b) {
         AddHiiTree(b, 1);
         fwimage::PutU32(b, SectionAt(b, SectionHeader(b, ".rsrc")).rawPointer + 0x70, 0x7FFFFFFFu);
       },
       false},
      {"more named entries than the image holds",
       [](Bytes& b) {
         // The name must not match, or the search would stop at the first entry. It has to go on,
         // and 0xFFFF entries of 8 bytes reach past the image end.
         AddHiiTree(b, 1, "HIX");
         fwimage::PutU16(b, SectionAt(b, SectionHeader(b, ".rsrc")).rawPointer + 12, 0xFFFF);
       },
       false},
      {"root outside the image", [](Bytes& b) { AddHiiTree(b, 1), fwimage::PutU32(b, Offsets(b).Directory(2), 0xFFFFFFF8u); },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes pe = Pe32();
    k.tree(pe);
    Loader l(pe);
    // A damaged resource tree does not fail the load; it only leaves HiiResource at 0.
    ASSERT_EQ(EFI_SUCCESS, l.Load());
    uint32_t rsrcVa = SectionAt(pe, SectionHeader(pe, ".rsrc")).virtualAddress;
    // The result is the address of the data itself at 0xA0, not of the data entry at 0x70.
    EXPECT_EQ(k.found ? l.ctx().ImageAddress + rsrcVa + 0xA0 : 0, l.ctx().HiiResource);
  }
}

}  // namespace
}  // namespace imgtest
