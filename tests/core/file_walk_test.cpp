// The file walker over volumes made by the image library: states under both erase
// polarities, header checks, extended headers, the PEIM search and the a priori file,
// and sizes that must end the walk instead of stalling it or reading past the volume.
#include <gtest/gtest.h>

#include "core/depex.h"
#include "core/file_walk.h"
#include "core/section_search.h"
#include "core/volumes.h"
#include "tests/core/guard_page.h"
#include "tests/support/core_fixture.h"
#include "tools/fwimage/lib/depex.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

EFI_GUID Name(uint32_t n) { return EFI_GUID{n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, (uint8_t)n}}; }

VolumeFile Entry(uint32_t n, uint8_t type = EFI_FV_FILETYPE_FREEFORM) {
  VolumeFile f;
  f.file.name = Name(n);
  f.file.type = type;
  f.file.data = RawSection(Bytes(5 + n, (uint8_t)n));
  return f;
}

// A built volume at a stable address, with the offsets of its files.
struct Fv {
  explicit Fv(const VolumeSpec& spec) : built(BuildVolume(spec)), mem(built.bytes) {}
  const EFI_FIRMWARE_VOLUME_HEADER* header() const {
    return reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(mem.data());
  }
  EFI_PEI_FILE_HANDLE file(size_t i) const { return mem.data() + built.fileOffsets[i]; }
  EFI_FIRMWARE_VOLUME_HEADER* writable() { return reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(mem.data()); }
  BuiltVolume built;
  GuardedBytes mem;
};

// Every file a type-0 search visits, in order.
std::vector<EFI_PEI_FILE_HANDLE> Walk(const Fv& fv, uint8_t type = EFI_FV_FILETYPE_ALL) {
  std::vector<EFI_PEI_FILE_HANDLE> seen;
  EFI_PEI_FILE_HANDLE h = nullptr;
  while (FfsFindNextFile(nullptr, type, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(fv.header()), &h) == EFI_SUCCESS) {
    seen.push_back(h);
    if (seen.size() > 64) break;
  }
  return seen;
}

VolumeSpec ThreeFiles(bool polarity) {
  VolumeSpec v;
  v.erasePolarity = polarity;
  v.files = {Entry(1), Entry(2, EFI_FV_FILETYPE_PEIM), Entry(3, EFI_FV_FILETYPE_RAW)};
  return v;
}

TEST(FileWalk, FindsWhatTheBuilderPlacedUnderEitherPolarity) {
  for (bool polarity : {true, false}) {
    Fv fv(ThreeFiles(polarity));
    // Polarity 1 stores the live state 0x07 inverted, as 0xF8.
    EXPECT_EQ(static_cast<const EFI_FFS_FILE_HEADER*>(fv.file(0))->State, polarity ? 0xF8 : 0x07);
    EXPECT_EQ(Walk(fv), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0), fv.file(1), fv.file(2)}));
    EXPECT_EQ(Walk(fv, EFI_FV_FILETYPE_RAW), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(2)}));
    EFI_PEI_FILE_HANDLE h = nullptr;
    const EFI_GUID second = Name(2);
    EXPECT_EQ(FfsFindFileByName(&second, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(fv.header()), &h), EFI_SUCCESS);
    EXPECT_EQ(h, fv.file(1));
  }
}

TEST(FileWalk, StatesDecideWhetherAFileIsLiveSkippedOrEndsTheList) {
  struct Case {
    uint8_t logical;  // state after undoing polarity 1
    std::vector<size_t> found;  // which of files 0..2 a type-0 walk returns
  };
  const Case cases[] = {
      {0x07, {0, 1, 2}},  // data valid
      {0x0F, {0, 1, 2}},  // marked for update is live too
      {0x1F, {0, 2}},     // deleted: the whole file is skipped
      {0x01, {0}},        // under construction: end of the list
      {0x03, {0}},        // header valid only: end
      {0x47, {0}},        // 0x40 as highest bit: end
      {0x87, {0}},
      {0x00, {0}},
  };
  for (const Case& c : cases) {
    VolumeSpec spec = ThreeFiles(true);
    spec.files[1].file.storedState = (uint8_t)~c.logical;
    Fv fv(spec);
    std::vector<EFI_PEI_FILE_HANDLE> want;
    for (size_t i : c.found) want.push_back(fv.file(i));
    EXPECT_EQ(Walk(fv), want) << "state " << std::hex << (int)c.logical;
  }
}

TEST(FileWalk, HeaderInvalidSkipsOnlyTheHeader) {
  // The damaged header is followed by a complete file in its own data: the walk must find
  // that one, 24 bytes on, and then carry on to the file after.
  VolumeSpec spec = ThreeFiles(true);
  spec.files[1].file.storedState = (uint8_t)~0x2F;
  FileSpec inner;
  inner.name = Name(9);
  inner.data = RawSection(Bytes{1, 2, 3});
  spec.files[1].file.data = BuildFile(inner, true);
  spec.files[1].file.type = EFI_FV_FILETYPE_RAW;  // the outer file itself must never match
  Fv fv(spec);
  const auto* innerAt = static_cast<const uint8_t*>(fv.file(1)) + 24;
  EXPECT_EQ(Walk(fv), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0), (void*)innerAt, fv.file(2)}));
}

TEST(FileWalk, CorruptHeaderChecksumEndsTheWalk) {
  VolumeSpec spec = ThreeFiles(false);
  spec.files[1].file.corruptHeaderChecksum = true;
  Fv fv(spec);
  EXPECT_EQ(Walk(fv), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0)}));
  // The file checksum is never verified.
  VolumeSpec data = ThreeFiles(false);
  data.files[1].file.corruptDataChecksum = true;
  EXPECT_EQ(Walk(Fv(data)).size(), 3u);
}

TEST(FileWalk, UnalignedExtendedHeaderPutsTheFirstFileAtAnOddAddress) {
  VolumeSpec spec = ThreeFiles(true);
  spec.fvName = Name(0x77);
  spec.extHeaderOffset = 0x48;
  spec.extHeaderExtra = 3;  // ExtHeaderSize 23: the first file lands at 0x5F
  Fv fv(spec);
  ASSERT_NE(fv.built.fileOffsets[0] % 8, 0u);
  const auto* ext = reinterpret_cast<const EFI_FIRMWARE_VOLUME_EXT_HEADER*>(
      reinterpret_cast<const uint8_t*>(fv.header()) + fv.header()->ExtHeaderOffset);
  EXPECT_EQ(fv.built.fileOffsets[0], fv.header()->ExtHeaderOffset + ext->ExtHeaderSize);
  EXPECT_EQ(Walk(fv), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0), fv.file(1), fv.file(2)}));
}

TEST(FileWalk, PeimSearchSkipsTheAprioriFileAndReportsIt) {
  VolumeSpec spec;
  VolumeFile apriori;
  apriori.file = AprioriFile({Name(2)});
  spec.files = {apriori, Entry(1, EFI_FV_FILETYPE_DRIVER), Entry(2, EFI_FV_FILETYPE_PEIM),
                Entry(3, EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER), Entry(4, EFI_FV_FILETYPE_FREEFORM)};
  Fv fv(spec);
  EXPECT_EQ(Walk(fv, SEARCH_PEIMS), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(2), fv.file(3)}));

  EFI_PEI_FILE_HANDLE h = nullptr, seen = nullptr;
  ASSERT_EQ(WalkFiles(fv.header(), nullptr, SEARCH_PEIMS, &h, &seen), EFI_SUCCESS);
  EXPECT_EQ(h, fv.file(2));
  EXPECT_EQ(seen, fv.file(0));
  // Other searches leave the output alone.
  seen = nullptr;
  h = nullptr;
  ASSERT_EQ(WalkFiles(fv.header(), nullptr, EFI_FV_FILETYPE_ALL, &h, &seen), EFI_SUCCESS);
  EXPECT_EQ(h, fv.file(0));
  EXPECT_EQ(seen, nullptr);
}

// The dispatcher's one-walk collection must find what resumed walks find, through damage
// that ends or shortens the walk, and stop at its bound.
TEST(FileWalk, CollectingFindsWhatResumedWalksFind) {
  VolumeSpec apriori;
  VolumeFile list;
  list.file = AprioriFile({Name(2)});
  apriori.files = {list, Entry(1, EFI_FV_FILETYPE_DRIVER), Entry(2, EFI_FV_FILETYPE_PEIM),
                   Entry(3, EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER), Entry(4, EFI_FV_FILETYPE_PEIM)};
  VolumeSpec corrupt = apriori;
  corrupt.files[3].file.corruptHeaderChecksum = true;
  VolumeSpec deleted = apriori;
  deleted.files[2].file.storedState = (uint8_t)~0x1F;  // deleted, under the erase polarity
  deleted.erasePolarity = true;
  for (const VolumeSpec& spec : {apriori, corrupt, deleted}) {
    Fv fv(spec);
    const std::vector<EFI_PEI_FILE_HANDLE> want = Walk(fv, SEARCH_PEIMS);
    EFI_PEI_FILE_HANDLE files[8] = {}, seen = nullptr;
    const UINT32 n = CollectFiles(fv.header(), SEARCH_PEIMS, files, 8, &seen);
    EXPECT_EQ(std::vector<EFI_PEI_FILE_HANDLE>(files, files + n), want);
    EXPECT_EQ(seen, fv.file(0));
    if (want.size() < 2) continue;
    EFI_PEI_FILE_HANDLE bounded[2] = {};
    ASSERT_EQ(CollectFiles(fv.header(), SEARCH_PEIMS, bounded, 1, nullptr), 1u);
    EXPECT_EQ(bounded[0], want[0]);
    EXPECT_EQ(bounded[1], nullptr);
  }
}

TEST(FileWalk, ByNameStartsAtTheFirstFileAndClearsTheHandleWhenAbsent) {
  Fv fv(ThreeFiles(true));
  auto* vol = const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(fv.header());
  EFI_GUID first = Name(1), absent = Name(42);
  EFI_PEI_FILE_HANDLE h = fv.file(2);  // stale handle past the file asked for
  EXPECT_EQ(FfsFindFileByName(&first, vol, &h), EFI_SUCCESS);
  EXPECT_EQ(h, fv.file(0));
  EXPECT_EQ(FfsFindFileByName(&absent, vol, &h), EFI_NOT_FOUND);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(FfsFindFileByName(nullptr, vol, &h), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FfsFindFileByName(&first, nullptr, &h), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FfsFindFileByName(&first, vol, nullptr), EFI_INVALID_PARAMETER);

  // A failed next-file search leaves the handle where it was.
  h = fv.file(1);
  EXPECT_EQ(FfsFindNextFile(nullptr, EFI_FV_FILETYPE_PEI_CORE, vol, &h), EFI_NOT_FOUND);
  EXPECT_EQ(h, fv.file(1));
  EXPECT_EQ(FfsFindNextFile(nullptr, 0, nullptr, &h), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FfsFindNextFile(nullptr, 0, vol, nullptr), EFI_INVALID_PARAMETER);
}

// Sizes that would stall the walk or run it off the volume end it.
TEST(FileWalk, UnusableSizesEndTheWalk) {
  struct Case {
    const char* what;
    uint8_t logical;
    uint32_t size;
  };
  const Case cases[] = {
      {"live, size 0", 0x07, 0},
      {"live, size below the header", 0x07, 16},
      {"deleted, size 0", 0x1F, 0},
      {"live, runs past the volume", 0x07, 0xFFFFF0},
  };
  for (const Case& c : cases) {
    VolumeSpec spec = ThreeFiles(true);
    spec.files[1].file.sizeField = c.size;
    spec.files[1].file.storedState = (uint8_t)~c.logical;
    Fv fv(spec);
    EXPECT_EQ(Walk(fv), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0)})) << c.what;
  }
}

TEST(FileWalk, NeverReadsPastFvLength) {
  // The volume ends flush against an inaccessible page and its last file's header sits at
  // the very end: the walk stops at FvLength - 24 without touching it.
  VolumeSpec spec = ThreeFiles(true);
  spec.size = 0x1000;
  Fv fv(spec);
  auto* vol = fv.writable();
  const size_t end = fv.built.fileOffsets[2] + 8;  // cut the third file short
  vol->FvLength = end;
  Bytes cut(fv.mem.data(), fv.mem.data() + end);
  GuardedBytes tight(cut);
  const auto* tv = reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(tight.data());
  EFI_PEI_FILE_HANDLE h = nullptr;
  int found = 0;
  while (WalkFiles(tv, nullptr, 0, &h, nullptr) == EFI_SUCCESS && found < 8) found++;
  EXPECT_EQ(found, 2);

  // A handle outside the volume gives nothing rather than a read of its neighbourhood.
  h = tight.data() + end + 64;
  EXPECT_EQ(WalkFiles(tv, nullptr, 0, &h, nullptr), EFI_NOT_FOUND);
}

// An extended header that does not fit in the volume is never read: its size field would
// lie in the inaccessible page after the volume.
TEST(FileWalk, ExtendedHeaderOutsideTheVolumeGivesNoFiles) {
  Fv fv(ThreeFiles(true));
  const size_t length = fv.mem.size();
  ASSERT_LT(length, 0x10000u);
  fv.writable()->ExtHeaderOffset = (uint16_t)(length - 16);
  EFI_PEI_FILE_HANDLE h = nullptr;
  EXPECT_EQ(WalkFiles(fv.header(), nullptr, 0, &h, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(h, nullptr);
  EFI_FV_INFO info;
  memset(&info, 0xAB, sizeof(info));
  fv.writable()->ExtHeaderOffset = (uint16_t)(length - 8);
  ASSERT_EQ(FfsGetVolumeInfo(fv.writable(), &info), EFI_SUCCESS);
  EXPECT_EQ(info.FvName.Data1, 0xABABABABu);
}

// The walk reads a header only while it starts below FvLength - 24: a 24-byte file whose
// header lies exactly there is not found.
TEST(FileWalk, HeaderExactlyAtFvLengthMinus24IsNotRead) {
  VolumeSpec spec = ThreeFiles(true);
  spec.files[2].file.data = {};
  Fv fv(spec);
  ASSERT_EQ(FfsFileSize(static_cast<const EFI_FFS_FILE_HEADER*>(fv.file(2))), 24u);
  fv.writable()->FvLength = fv.built.fileOffsets[2] + 24;
  EXPECT_EQ(Walk(fv), (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0), fv.file(1)}));
  fv.writable()->FvLength += 8;
  EXPECT_EQ(Walk(fv).size(), 3u);
}

// A search that continues from a file too small for its own header would step back into it
// (size 0 finds the same file again): it ends, leaving the handle as it was.
TEST(FileWalk, ContinuingFromAFileBelowItsHeaderSizeEnds) {
  for (uint32_t size : {0u, 8u, 23u}) {
    VolumeSpec spec = ThreeFiles(true);
    spec.files[0].file.sizeField = size;
    Fv fv(spec);
    EFI_PEI_FILE_HANDLE h = fv.file(0);
    EXPECT_EQ(FfsFindNextFile(nullptr, EFI_FV_FILETYPE_ALL, fv.writable(), &h), EFI_NOT_FOUND) << size;
    EXPECT_EQ(h, fv.file(0)) << size;
  }
}

class FileInfoTest : public coretest::CoreTest {};

// A live file whose size runs past the end of its volume is not described: its buffer would
// reach beyond the volume.
TEST_F(FileInfoTest, FileRunningPastItsVolumeIsRefused) {
  Fv fv(ThreeFiles(true));
  P()->DispatchFvs[0].Volume = fv.header();
  P()->DispatchFvCount = 1;
  const uint32_t fits = FfsFileSize(static_cast<const EFI_FFS_FILE_HEADER*>(fv.file(2)));
  EFI_FV_FILE_INFO info{};
  fv.writable()->FvLength = fv.built.fileOffsets[2] + fits;
  EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(2), &info), EFI_SUCCESS);
  fv.writable()->FvLength -= 1;
  EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(2), &info), EFI_INVALID_PARAMETER);
}

TEST_F(FileInfoTest, DescribesLiveFilesOfDispatchVolumesOnly) {
  VolumeSpec spec = ThreeFiles(true);
  spec.files[0].file.attributes = 0x38;  // passed through untranslated (with the checksum bit)
  spec.files[2].file.storedState = (uint8_t)~0x1F;
  Fv fv(spec);
  P()->DispatchFvs[0].Volume = fv.header();
  P()->DispatchFvCount = 1;

  EFI_FV_FILE_INFO info{};
  ASSERT_EQ((*PS())->FfsGetFileInfo(fv.file(0), &info), EFI_SUCCESS);
  const auto* f = static_cast<const EFI_FFS_FILE_HEADER*>(fv.file(0));
  EXPECT_EQ(memcmp(&info.FileName, &f->Name, 16), 0);
  EXPECT_EQ(info.FileType, EFI_FV_FILETYPE_FREEFORM);
  EXPECT_EQ(info.FileAttributes, (uint32_t)f->Attributes);
  EXPECT_EQ(info.FileAttributes & 0x38u, 0x38u);
  EXPECT_EQ(info.Buffer, (uint8_t*)fv.file(0) + 24);
  EXPECT_EQ(info.BufferSize, FfsFileSize(f) - 24);

  EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(2), &info), EFI_INVALID_PARAMETER);  // deleted
  EXPECT_EQ((*PS())->FfsGetFileInfo(nullptr, &info), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(0), nullptr), EFI_INVALID_PARAMETER);
  // A volume known only through a non-FFS2 announcement is not searched.
  P()->DispatchFvCount = 0;
  P()->KnownVolumes[0] = fv.header();
  P()->KnownVolumeCount = 1;
  EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(0), &info), EFI_INVALID_PARAMETER);
}

// What the image library lays out (a priori file, aligned file data and pad files, dependency
// sections, an extended header), the walkers find again.
TEST_F(FileInfoTest, RoundTripThroughTheImageLibrary) {
  VolumeSpec spec;
  spec.fvName = Name(0x50);
  VolumeFile apriori;
  apriori.file = AprioriFile({Name(3), Name(2)});
  spec.files.push_back(apriori);
  for (uint32_t n : {2u, 3u}) {
    VolumeFile peim;
    peim.file.name = Name(n);
    peim.file.type = EFI_FV_FILETYPE_PEIM;
    const Bytes depex = DepexSectionFromText(n == 2 ? "TRUE" : "NOT " + FormatGuid(Name(2)));
    peim.file.data = SectionStream({Pe32Section(Bytes(64, (uint8_t)n)), depex});
    peim.align = 64;
    peim.alignOffset = 24;  // the file data, so that pad files are needed
    spec.files.push_back(peim);
  }
  spec.files.push_back(Entry(4, EFI_FV_FILETYPE_RAW));
  Fv fv(spec);
  auto* vol = const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(fv.header());

  std::vector<EFI_PEI_FILE_HANDLE> peims = Walk(fv, SEARCH_PEIMS);
  ASSERT_EQ(peims, (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(1), fv.file(2)}));
  for (size_t i = 0; i < peims.size(); i++) {
    VOID* image = nullptr;
    ASSERT_EQ((*PS())->FfsFindSectionData(PS(), EFI_SECTION_PE32, peims[i], &image), EFI_SUCCESS);
    EXPECT_EQ((uintptr_t)image - (uintptr_t)vol, fv.built.fileOffsets[i + 1] + 28);
    EXPECT_EQ((fv.built.fileOffsets[i + 1] + 24) % 64, 0u);
    EXPECT_EQ(*static_cast<uint8_t*>(image), (uint8_t)(i + 2));
  }
  EXPECT_TRUE(PeimReady(P(), peims[0], 0));
  EXPECT_TRUE(PeimReady(P(), peims[1], 0));  // nothing named 2 is installed as a PPI

  EFI_PEI_FILE_HANDLE order = nullptr;
  ASSERT_EQ(FfsFindFileByName(&gPeiAprioriFileNameGuid, vol, &order), EFI_SUCCESS);
  VOID* list = nullptr;
  ASSERT_EQ((*PS())->FfsFindSectionData(PS(), EFI_SECTION_RAW, order, &list), EFI_SUCCESS);
  const EFI_GUID want[] = {Name(3), Name(2)};
  EXPECT_EQ(memcmp(list, want, sizeof(want)), 0);
  // A full walk also meets the pad files that align the file data, and nothing else.
  std::vector<EFI_PEI_FILE_HANDLE> real;
  for (EFI_PEI_FILE_HANDLE f : Walk(fv)) {
    if (static_cast<const EFI_FFS_FILE_HEADER*>(f)->Type != EFI_FV_FILETYPE_FFS_PAD) real.push_back(f);
  }
  EXPECT_EQ(real, (std::vector<EFI_PEI_FILE_HANDLE>{fv.file(0), fv.file(1), fv.file(2), fv.file(3)}));
}

}  // namespace

namespace {

// The room between a volume and the end of the 32-bit address space.
uint64_t RoomToTheTop(const void* at) { return (1ull << 32) - (uintptr_t)at; }

// No volume reaches past the end of the address space: one whose FvLength claims more is
// walked as holding no files, so no offset from it can wrap to low memory. Among the cases
// the boot-volume header of the report: an extended header whose size steps 2 GiB on.
TEST(FileWalk, VolumeReachingPastTheAddressSpaceHoldsNoFiles) {
  VolumeSpec spec = ThreeFiles(true);
  spec.size = 0x1000;  // erased space after the files ends the walk
  struct Case {
    const char* what;
    uint64_t length;  // past the room to the top when above 4 GiB
    uint16_t extOffset;
    uint32_t extSize;
    size_t files;
  } cases[] = {
      {"up to the top", 0, 0, 0, 3},
      {"one byte past the top", 1, 0, 0, 0},
      {"4 GiB", 1ull << 32, 0, 0, 0},
      {"4 GiB, extended header of 2 GiB", 1ull << 32, 0x48, 0x7FFFFF00, 0},
      {"all ones", ~0ull, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Fv v(spec);
    auto* h = v.writable();
    h->FvLength = c.length <= 1 ? RoomToTheTop(h) + c.length : c.length;
    if (c.extOffset) {
      h->HeaderLength = 0x48;
      h->ExtHeaderOffset = c.extOffset;
      Bytes ext(sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER), 0);
      memcpy(ext.data() + 16, &c.extSize, 4);
      memcpy(v.mem.data() + c.extOffset, ext.data(), ext.size());
    }
    EXPECT_EQ(Walk(v).size(), c.files) << c.what;
    EFI_PEI_FILE_HANDLE apriori = nullptr, h2 = nullptr;
    const EFI_GUID first = Name(1);
    EXPECT_EQ(WalkFiles(v.header(), &first, 0, &h2, nullptr) == EFI_SUCCESS, c.files != 0) << c.what;
    h2 = nullptr;
    EXPECT_EQ(WalkFiles(v.header(), nullptr, SEARCH_PEIMS, &h2, &apriori) == EFI_SUCCESS, c.files != 0) << c.what;
    // Continuing from a file of such a volume reads nothing either.
    h2 = v.file(0);
    EXPECT_EQ(FfsFindNextFile(nullptr, 0, h, &h2) == EFI_SUCCESS, c.files != 0) << c.what;
  }
}

TEST_F(FileInfoTest, NoFileOfAVolumeReachingPastTheTopIsDescribed) {
  VolumeSpec spec = ThreeFiles(true);
  spec.size = 0x1000;
  Fv fv(spec);
  P()->DispatchFvs[0].Volume = fv.header();
  P()->DispatchFvCount = 1;
  EFI_FV_FILE_INFO info{};
  fv.writable()->FvLength = RoomToTheTop(fv.header());
  EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(0), &info), EFI_SUCCESS);
  const EFI_FIRMWARE_VOLUME_HEADER* found = nullptr;
  for (uint64_t length : {RoomToTheTop(fv.header()) + 1, 1ull << 32, (1ull << 32) + 0x2000}) {
    fv.writable()->FvLength = length;
    EXPECT_EQ((*PS())->FfsGetFileInfo(fv.file(0), &info), EFI_INVALID_PARAMETER) << std::hex << length;
    EXPECT_FALSE(VolumeContaining(P(), (uintptr_t)fv.file(0), &found)) << std::hex << length;
  }
  // The extended header's name is not read from such a volume.
  fv.writable()->ExtHeaderOffset = 0x48;
  memset(&info, 0, sizeof info);
  EFI_FV_INFO vi;
  memset(&vi, 0xAB, sizeof vi);
  ASSERT_EQ(FfsGetVolumeInfo(fv.writable(), &vi), EFI_SUCCESS);
  EXPECT_EQ(vi.FvName.Data1, 0xABABABABu);
}

}  // namespace
