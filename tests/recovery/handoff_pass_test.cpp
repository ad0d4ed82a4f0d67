// The hand-off pass: what DXE sees of the flash volumes in a normal boot, the recovery
// image's table and volumes in a recovery boot, nested volumes and the flash-layout HOB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/hob_list.h"
#include "core/file_walk.h"
#include "image/decompress.h"
#include "core/ppi_database.h"
#include "core/volumes.h"
#include "pi/recovery_capsule.h"
#include "recovery/fv_info.h"
#include "recovery/handoff_pass.h"
#include "recovery/image_layout.h"
#include "recovery/nested_volume.h"
#include "recovery/volume_hobs.h"
#include "recovery/volume_passes.h"
#include "tests/recovery/layout_bed.h"
#include "tests/sim/machine.h"
#include "tools/fwimage/lib/section.h"

using namespace recoverytest;
using coretest::TestGuid;

namespace {

constexpr size_t kFlash = 0x80000;

// One number names both the volume and its only file. The tests below count on such a volume being
// 0x1000 bytes long.
fwimage::Bytes Good(uint32_t name) { return VolumeOf({FileOf(name, EFI_FV_FILETYPE_PEIM)}, name); }

// An outer volume whose first FIRMWARE_VOLUME_IMAGE file carries `inner` in the sections
// `wrap` makes of its volume-image section.
fwimage::Bytes Outer(uint32_t name, const fwimage::Bytes& inner, const std::function<fwimage::Bytes(fwimage::Bytes)>& wrap) {
  // Names are derived from the volume's: for 0x20 the PEIM is 0x21 and the file with the nested
  // volume 0x22, which is the file name the tests expect in the FV2 HOB.
  return VolumeOf({FileOf(name + 1, EFI_FV_FILETYPE_PEIM),
                   FileOf(name + 2, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, wrap(fwimage::FvImageSection(inner)))},
                  name);
}

fwimage::Bytes Plain(fwimage::Bytes s) { return s; }
// A compression section whose content is stored as is, so the nested volume can be used where it
// lies. Packed differs in that its content must first be expanded into memory.
fwimage::Bytes Stored(fwimage::Bytes s) { return fwimage::CompressionSection(s, EFI_NOT_COMPRESSED); }
fwimage::Bytes Packed(fwimage::Bytes s) { return fwimage::CompressionSection(s, EFI_STANDARD_COMPRESSION); }

class HandOffTest : public LayoutTest {
 protected:
  // Counts by asking for instance 0, 1, 2 and so on until one is missing. A count taken before a
  // pass is therefore also the index of the first PPI that the pass adds.
  size_t FvInfoCount() {
    size_t n = 0;
    EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
    VOID* ppi = nullptr;
    while (LocatePpi(PS(), &gEfiPeiFirmwareVolumeInfoPpiGuid, n, &d, &ppi) == EFI_SUCCESS) n++;
    return n;
  }
  const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI* FvInfo(size_t i) {
    EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
    VOID* ppi = nullptr;
    return LocatePpi(PS(), &gEfiPeiFirmwareVolumeInfoPpiGuid, i, &d, &ppi) == EFI_SUCCESS
               ? static_cast<const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI*>(ppi)
               : nullptr;
  }
  // The pointers lead into the HOB list itself, not to copies, so they show the HOBs as they are
  // at the time of reading.
  std::vector<EFI_HOB_FIRMWARE_VOLUME2*> Fv2Hobs() {
    std::vector<EFI_HOB_FIRMWARE_VOLUME2*> out;
    for (auto* h : Hobs(EFI_HOB_TYPE_FV2)) out.push_back(reinterpret_cast<EFI_HOB_FIRMWARE_VOLUME2*>(h));
    return out;
  }
  // The last flash-layout HOB.
  EFI_HOB_GUID_TYPE* LayoutHob() {
    // Each hand-off pass can add its own layout HOB, so the last match is the one made by the
    // latest pass. Null means that there is none.
    EFI_HOB_GUID_TYPE* last = nullptr;
    for (auto* h : Hobs(EFI_HOB_TYPE_GUID_EXTENSION)) {
      auto* g = reinterpret_cast<EFI_HOB_GUID_TYPE*>(h);
      if (memcmp(&g->Name, &FLASH_LAYOUT_HOB_GUID, 16) == 0) last = g;
    }
    return last;
  }
  size_t PageHobs() {
    // Counts the memory-allocation HOBs of type EfiBootServicesCode. Tests compare the number
    // before and after a step, since others may exist already.
    size_t n = 0;
    for (auto* h : Hobs(EFI_HOB_TYPE_MEMORY_ALLOCATION))
      n += reinterpret_cast<EFI_HOB_MEMORY_ALLOCATION*>(h)->AllocDescriptor.MemoryType == EfiBootServicesCode;
    return n;
  }
  void AddCapsuleHob(uint64_t address) {
    VOID* hob = nullptr;
    // If no HOB can be made, the assertion returns here, before the null pointer is used.
    ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(RecoveryCapsuleHob), &hob), EFI_SUCCESS);
    auto* capsule = static_cast<RecoveryCapsuleHob*>(hob);
    capsule->Header.Name = RECOVERY_CAPSULE_HOB_GUID;
    capsule->CapsuleAddress = address;
    capsule->Failed = 0;
  }
};

using Hob = std::pair<uint64_t, uint64_t>;

bool Named(const void* guid, uint32_t n) {
  const EFI_GUID want = TestGuid(n);
  return memcmp(guid, &want, 16) == 0;
}

TEST_F(HandOffTest, ANormalBootHidesPeiOnlyVolumesAndPublishesThoseForDxe) {
  fwimage::Bytes inner = VolumeOf({FileOf(0x31, EFI_FV_FILETYPE_DXE_CORE)}, 0x30);
  // The flags combine: 0x0A is 0x02 (for PEI) with 0x08 (for DXE), and 0x10A adds 0x100 for a
  // nested volume.
  Flash flash(kFlash,
              {{Good(1), 0x00000, 0x02},                    // PEI only: its HOB goes
               {Good(2), 0x10000, 0x0A},                    // already published: kept, nothing new
               {Outer(0x20, inner, Plain), 0x20000, 0x10A}, // and its nested volume
               {Good(4), 0x30000, 0x20},                    // the copy's HOB stays
               {Good(5), 0x38000, 0x08}},                   // published now
              0x60000);
  Start(flash);
  // The two earlier passes run first, as in a real boot. They publish every volume but the last,
  // which explains the count of 4 below.
  PreMemoryVolumePass(nullptr, PS());
  PostMemoryVolumePass(nullptr, PS());
  const size_t infosBefore = FvInfoCount();
  ASSERT_EQ(infosBefore, 4u);
  // The copy lies outside the flash at an address not known beforehand, so it is read now. After
  // the pass the first HOB is gone and the copy's moves from index 3 to 2.
  const uint64_t copy = FvHobs()[3].first;
  ASSERT_EQ(HandOffVolumePass(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(FvHobs(), (std::vector<Hob>{{flash.Address(0x10000), 0x1000},
                                        {flash.Address(0x20000), flash.Table()[2].Size},
                                        {copy, 0x1000},
                                        {flash.Address(0x38000), 0x1000}}));
  // New: the nested volume's and the DXE-only volume's FV-info PPIs; the hidden one's stays.
  EXPECT_EQ(FvInfoCount(), infosBefore + 2);
  auto fv2 = Fv2Hobs();
  ASSERT_EQ(fv2.size(), 1u);
  const uint8_t* nested = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(fv2[0]->BaseAddress));
  EXPECT_EQ(memcmp(nested, inner.data(), inner.size()), 0);  // in place: the section is not compressed
  EXPECT_EQ(fv2[0]->Length, inner.size());
  EXPECT_TRUE(Named(&fv2[0]->FvName, 0x30));
  EXPECT_TRUE(Named(&fv2[0]->FileName, 0x22));
  // The first new PPI belongs to the nested volume, as its outer volume stands earlier in the
  // table than the DXE-only one.
  const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI* info = FvInfo(infosBefore);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FvInfo, nested);
  ASSERT_NE(info->ParentFvName, nullptr);
  EXPECT_TRUE(Named(info->ParentFvName, 0x20));
  EXPECT_TRUE(Named(info->ParentFileName, 0x22));
  EXPECT_EQ(Known().back(), flash.Data() + 0x38000);
}

TEST_F(HandOffTest, TheLayoutHobCopiesTheTableWithItsTerminator) {
  // Flags of 0x00 and 0x80 show that the table is copied whole, whatever its entries ask for.
  Flash flash(kFlash, {{Good(1), 0x00000, 0x02}, {Good(2), 0x10000, 0x00}, {Good(3), 0x20000, 0x80}}, 0x60000);
  Start(flash);
  ASSERT_EQ(HandOffVolumePass(nullptr, PS()), EFI_SUCCESS);
  EFI_HOB_GUID_TYPE* hob = LayoutHob();
  ASSERT_NE(hob, nullptr);
  // A 24-byte HOB header and four entries of 24 bytes, the terminator included: 24 + 96 = 120.
  EXPECT_EQ(hob->Header.HobLength, 120u);
  std::vector<FlashLayoutEntry> table = flash.Table();
  table.push_back(FlashLayoutEntry{});
  EXPECT_EQ(memcmp(hob + 1, table.data(), 96), 0);
}

// 2728 entries and the terminator make the longest HOB there is; with one more entry the
// length would not fit its 16 bits, and no HOB is made.
class LongTableTest : public HandOffTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(LongTableTest, TheLayoutHobHoldsTheTableOnlyWhenItFits) {
  const size_t n = GetParam();
  // The entries carry no volume data and no flags, so only the length of the table matters.
  Flash flash(0x100000, std::vector<Placed>(n, Placed{{}, 0, 0x00, 0x1000}), 0x40000);
  Start(flash);
  // A table too long for a HOB is not an error: the pass succeeds in both cases.
  ASSERT_EQ(HandOffVolumePass(nullptr, PS()), EFI_SUCCESS);
  EFI_HOB_GUID_TYPE* hob = LayoutHob();
  if (n == 2728) {
    ASSERT_NE(hob, nullptr);
    // This is 65520, within the 16-bit limit of 65535. One more entry would make it 65544.
    EXPECT_EQ(hob->Header.HobLength, 24u + 2729u * 24u);
  } else {
    EXPECT_EQ(hob, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, LongTableTest, ::testing::Values(2728u, 2729u));

TEST_F(HandOffTest, WithoutALayoutFileNothingIsRecorded) {
  fwimage::Bytes boot = VolumeOf({FileOf(1, EFI_FV_FILETYPE_PEIM)}, 0xB007);
  // The boot volume is registered directly and holds just a PEIM, so there is no layout file to
  // find.
  RegisterBootFirmwareVolume(P(), reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(boot.data()));
  EXPECT_EQ(HandOffVolumePass(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(LayoutHob(), nullptr);
}

TEST_F(HandOffTest, NestedVolumesAreFoundInStoredAndCompressedSections) {
  fwimage::Bytes inner = VolumeOf({FileOf(0x31, EFI_FV_FILETYPE_DXE_CORE)}, 0x30);
  std::vector<std::unique_ptr<Flash>> flashes;  // all live to the end: the core keeps their volumes
  for (auto wrap : {Stored, Packed}) {
    SCOPED_TRACE(wrap == Stored ? "type 0" : "type 1");
    Flash& flash = *flashes.emplace_back(new Flash(kFlash, {{Outer(0x20, inner, wrap), 0x0, 0x108}}, 0x60000));
    Start(flash);
    const size_t pagesBefore = PageHobs();
    FlashLayoutEntry e = flash.Table()[0];
    // The nested volume is published straight from a table entry, without running a whole pass.
    ASSERT_EQ(PublishNestedVolume(PS(), &e), EFI_SUCCESS);
    auto fv2 = Fv2Hobs();
    ASSERT_FALSE(fv2.empty());
    // back() picks the HOB just added, even if an earlier round left one in the list.
    const uint8_t* nested = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(fv2.back()->BaseAddress));
    EXPECT_EQ(memcmp(nested, inner.data(), inner.size()), 0);
    // A stored volume is used inside the flash image and costs no pages. A compressed one ends up
    // outside it, with one page allocation on record.
    const bool inFlash = nested > flash.Data() && nested < flash.Data() + kFlash;
    EXPECT_EQ(inFlash, wrap == Stored);
    EXPECT_EQ(PageHobs(), pagesBefore + (wrap == Stored ? 0 : 1));
  }
}

TEST_F(HandOffTest, ASectionStreamThatDoesNotAddUpIsNotFollowed) {
  // The compression section holds one section of size 0, then one claiming more than is left.
  std::vector<std::unique_ptr<Flash>> flashes;
  // Sizes 0 and 3 are smaller than the 4-byte section header, and following a size of 0 would
  // never move forward. 0x1000 reaches beyond the few bytes that are there.
  for (uint32_t size : {0u, 3u, 0x1000u}) {
    SCOPED_TRACE(size);
    fwimage::Bytes inner = fwimage::SectionWithSize(EFI_SECTION_RAW, size, fwimage::Bytes(12, 0));
    fwimage::Bytes file = fwimage::CompressionSection(inner, EFI_NOT_COMPRESSED);
    Flash& flash = *flashes.emplace_back(new Flash(
        kFlash, {{VolumeOf({FileOf(0x22, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, file)}, 0x20), 0, 0x108}}, 0x60000));
    Start(flash);
    FlashLayoutEntry e = flash.Table()[0];
    EXPECT_EQ(PublishNestedVolume(PS(), &e), EFI_NOT_FOUND);
  }
  EXPECT_EQ(FindSectionDecompressing(PS(), EFI_SECTION_FIRMWARE_VOLUME_IMAGE, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST_F(HandOffTest, ANestedVolumeLongerThanItsSectionIsRefused) {
  fwimage::Bytes inner = VolumeOf({FileOf(0x31, EFI_FV_FILETYPE_DXE_CORE)}, 0x30);
  fwimage::Bytes cut(inner.begin(), inner.begin() + 0x200);  // the header still claims the whole volume
  Flash flash(kFlash, {{Outer(0x20, cut, Plain), 0x0, 0x108}}, 0x60000);
  Start(flash);
  FlashLayoutEntry e = flash.Table()[0];
  // The volume's own header must not claim more than its section holds. The check comes before
  // publishing, so no FV2 HOB is left behind.
  EXPECT_EQ(PublishNestedVolume(PS(), &e), EFI_VOLUME_CORRUPTED);
  EXPECT_TRUE(Fv2Hobs().empty());
}

// Decompressing a nested volume: the output's pages and the scratch room below free memory.
class DecompressTest : public HandOffTest {
 protected:
  // A compressed volume-image file, the bed started on it.
  void Make() {
    inner_ = VolumeOf({FileOf(0x31, EFI_FV_FILETYPE_DXE_CORE)}, 0x30);
    flash_ = std::make_unique<Flash>(kFlash, std::vector<Placed>{{Outer(0x20, inner_, Packed), 0x0, 0x108}}, 0x60000);
    Start(*flash_);
    entry_ = flash_->Table()[0];
  }
  // The decoder's sizes for the compression section of the volume-image file.
  void Sizes(uint32_t* output, uint32_t* scratch) {
    EFI_PEI_FILE_HANDLE file = nullptr;
    ASSERT_EQ(FfsFindNextFile(PS(), EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, flash_->Data(), &file), EFI_SUCCESS);
    VOID* data = nullptr;
    ASSERT_EQ((*PS())->FfsFindSectionData(PS(), EFI_SECTION_COMPRESSION, file, &data), EFI_SUCCESS);
    const auto* header = static_cast<const uint8_t*>(data) - 4;
    const uint32_t size = header[0] | header[1] << 8 | header[2] << 16;
    DECOMPRESS_GET_INFO getInfo = nullptr;
    DECOMPRESS_EXPAND expand = nullptr;
    ASSERT_TRUE(GetDecompressRoutines(EFI_STANDARD_COMPRESSION, &getInfo, &expand));
    ASSERT_EQ(getInfo(static_cast<const uint8_t*>(data) + 5, size - 9, output, scratch), EFI_SUCCESS);
  }
  fwimage::Bytes inner_;
  std::unique_ptr<Flash> flash_;
  FlashLayoutEntry entry_{};
};

// Pages are handed out downwards, so a guard page allocated first lies right above the
// output's pages: a buffer one page short (the output is the volume and its 4-byte section
// header, 0x1004 bytes) would write into it.
TEST_F(DecompressTest, TheOutputGetsPagesForAllOfItAndNothingAbove) {
  Make();
  uint32_t output = 0, scratch = 0;
  Sizes(&output, &scratch);
  ASSERT_EQ(output, inner_.size() + 4);
  ASSERT_NE(output % 4096, 0u);
  EFI_PHYSICAL_ADDRESS guard = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 1, &guard), EFI_SUCCESS);
  uint8_t* g = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(guard));
  memset(g, 0x5A, 4096);
  ASSERT_EQ(PublishNestedVolume(PS(), &entry_), EFI_SUCCESS);
  const auto* out = reinterpret_cast<EFI_HOB_MEMORY_ALLOCATION*>(Hobs(EFI_HOB_TYPE_MEMORY_ALLOCATION).back());
  EXPECT_EQ(out->AllocDescriptor.MemoryType, EfiBootServicesCode);
  EXPECT_EQ(out->AllocDescriptor.MemoryBaseAddress + out->AllocDescriptor.MemoryLength, guard);
  EXPECT_GE(out->AllocDescriptor.MemoryLength, output);
  EXPECT_EQ(std::count(g, g + 4096, 0x5A), 4096) << "the output ran into the page above its own";
  ASSERT_FALSE(Fv2Hobs().empty());
  EXPECT_EQ(memcmp(reinterpret_cast<const void*>(static_cast<uintptr_t>(Fv2Hobs().back()->BaseAddress)), inner_.data(),
                   inner_.size()), 0);
}

// The decoder's scratch room lies from the bottom of free memory up: it is used only when the
// free memory left after the output's pages holds all of it.
TEST_F(DecompressTest, ScratchRoomIsCheckedAgainstFreeMemoryAfterTheOutputsPages) {
  for (bool enough : {false, true}) {
    SCOPED_TRACE(enough ? "room for the scratch" : "8 bytes short");
    Make();
    uint32_t output = 0, scratch = 0;
    Sizes(&output, &scratch);
    EFI_HOB_HANDOFF_INFO_TABLE* h = Core().Handoff();
    const uint64_t pages = (output / 4096 + 1) * 4096ull;
    // After the output's pages and their allocation HOB, exactly the scratch size is left, or 8 bytes less.
    const uint64_t free = pages + sizeof(EFI_HOB_MEMORY_ALLOCATION) + scratch - (enough ? 0 : 8);
    h->EfiFreeMemoryTop = (h->EfiFreeMemoryBottom + free + 4095) & ~4095ull;
    h->EfiFreeMemoryBottom = h->EfiFreeMemoryTop - free;
    ASSERT_EQ(h->EfiFreeMemoryBottom % 8, 0u);
    // The list ends where free memory starts: a filler HOB takes up what lies between.
    ASSERT_GE(h->EfiFreeMemoryBottom, h->EfiEndOfHobList + 8);
    auto* end = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(static_cast<uintptr_t>(h->EfiEndOfHobList));
    end->HobType = EFI_HOB_TYPE_UNUSED;
    end->HobLength = static_cast<UINT16>(h->EfiFreeMemoryBottom - 8 - h->EfiEndOfHobList);
    h->EfiEndOfHobList = h->EfiFreeMemoryBottom - 8;
    auto* last = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(static_cast<uintptr_t>(h->EfiEndOfHobList));
    *last = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
    VOID* found = nullptr;
    EFI_PEI_FILE_HANDLE file = nullptr;
    ASSERT_EQ(FfsFindNextFile(PS(), EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, flash_->Data(), &file), EFI_SUCCESS);
    EXPECT_EQ(FindSectionDecompressing(PS(), EFI_SECTION_FIRMWARE_VOLUME_IMAGE, file, &found, nullptr),
              enough ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES);
    if (enough) EXPECT_EQ(memcmp(found, inner_.data(), inner_.size()), 0);
  }
}

// A volume published with an FV2 HOB only is still found by its base, and hidden when the
// table keeps it from DXE.
TEST_F(HandOffTest, AVolumeKnownOnlyByAnFv2HobIsHiddenToo) {
  Flash flash(kFlash, {{Good(1), 0x00000, 0x04}}, 0x60000);
  Start(flash);
  VOID* hob = nullptr;
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_FV2, sizeof(EFI_HOB_FIRMWARE_VOLUME2), &hob), EFI_SUCCESS);
  auto* fv2 = static_cast<EFI_HOB_FIRMWARE_VOLUME2*>(hob);
  fv2->BaseAddress = flash.Address(0);
  fv2->Length = 0x1000;
  EFI_HOB_GENERIC_HEADER* found = nullptr;
  ASSERT_EQ(FindVolumeHob(PS(), &flash.Table()[0], &found), EFI_SUCCESS);
  EXPECT_EQ(found, hob);
  ASSERT_EQ(HandOffVolumePass(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(fv2->Header.HobType, EFI_HOB_TYPE_UNUSED);
}

// A recovery image: a 16 MiB flash image in memory with its own table.
class RecoveryImage {
 public:
  // Tail: bytes of zeros after the image, which no read of it may reach.
  explicit RecoveryImage(size_t tail = 0) : storage_((RECOVERY_IMAGE_SIZE + tail + 7) / 8) {
    std::memset(Data(), 0xFF, RECOVERY_IMAGE_SIZE);
  }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(storage_.data()); }
  void Put(uint32_t offset, const fwimage::Bytes& b) { std::memcpy(Data() + offset, b.data(), b.size()); }
  FlashLayoutEntry Entry(uint32_t offset, const fwimage::Bytes& volume, uint32_t flags) {
    Put(offset, volume);
    return {0xFF000000ull + offset, offset, static_cast<uint32_t>(volume.size()), 0, flags};
  }

 private:
  std::vector<uint64_t> storage_;
};

TEST_F(HandOffTest, RecoveryHidesEveryVolumeHobAndPublishesTheImagesVolumes) {
  fwimage::Bytes inner = VolumeOf({FileOf(0x31, EFI_FV_FILETYPE_DXE_CORE)}, 0x30);
  Flash flash(kFlash, {{Good(1), 0x00000, 0x02}, {Outer(0x20, inner, Plain), 0x10000, 0x10A}}, 0x60000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  // A normal hand-off first, so that the recovery pass has an FV2 HOB to hide besides the ordinary
  // ones.
  HandOffVolumePass(nullptr, PS());  // an FV2 HOB too
  ASSERT_EQ(Fv2Hobs().size(), 1u);
  const size_t knownBefore = Known().size();

  RecoveryImage image;
  std::vector<FlashLayoutEntry> table = {
      image.Entry(0x100000, Good(0x41), 0x0A),                                  // for DXE, no DXE core
      image.Entry(0x200000, VolumeOf({FileOf(0x51, EFI_FV_FILETYPE_DXE_CORE)}, 0x50), 0x08),
      image.Entry(0x300000, Good(0x61), 0x02),                                  // PEI only: left alone
      image.Entry(0x400000, Outer(0x70, inner, Plain), 0x108)};
  // In 32 bits 0xFFFF0000 + 0x20000 wraps to 0x10000, which would look as if it were inside the
  // image. The bounds check must not be fooled by that sum.
  table.push_back({0xFF000000ull, 0xFFFF0000u, 0x20000, 0, 0x08});  // runs past the image: skipped
  image.Put(0xF00000, LayoutFileBytes(table));
  AddCapsuleHob(reinterpret_cast<uintptr_t>(image.Data()));

  // A non-null image selects the recovery path; the null passed above selects the normal one.
  ASSERT_EQ(HandOffVolumePass(image.Data(), PS()), EFI_SUCCESS);
  const auto base = [&](uint32_t offset) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image.Data())) + offset; };
  EXPECT_EQ(FvHobs(), (std::vector<Hob>{{base(0x100000), 0x1000}, {base(0x200000), 0x1000}, {base(0x400000), table[3].Size}}));
  ASSERT_EQ(Fv2Hobs().size(), 1u);  // the flash's is hidden, the image's nested one is new
  EXPECT_GT(Fv2Hobs()[0]->BaseAddress, base(0x400000));
  // Only the volumes holding a DXE core become known to the core, in order.
  std::vector<const void*> known = Known();
  // Two are added: the volume at 0x200000 and the nested one. The outer volume at 0x400000 gets a
  // HOB but holds no DXE core itself.
  ASSERT_EQ(known.size(), knownBefore + 2);
  EXPECT_EQ(known[knownBefore], image.Data() + 0x200000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(known[knownBefore + 1]), Fv2Hobs()[0]->BaseAddress);
  EFI_HOB_GUID_TYPE* hob = LayoutHob();
  ASSERT_NE(hob, nullptr);
  EXPECT_EQ(memcmp(hob + 1, table.data(), sizeof(FlashLayoutEntry)), 0);  // the image's table
}

TEST_F(HandOffTest, ARecoveryImageWithoutATableChangesNothing) {
  Flash flash(kFlash, {{Good(1), 0x00000, 0x02}}, 0x60000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  RecoveryImage image;
  // A table that is not terminated inside its file does not count.
  image.Put(0x100000, LayoutFileBytes({{0xFF000000ull, 0, 0x1000, 0, 0x08}}, false));
  EXPECT_EQ(HandOffVolumePass(image.Data(), PS()), EFI_NOT_FOUND);
  // The flash's HOB survives, so the table must be found before any HOB is hidden.
  EXPECT_EQ(FvHobs().size(), 1u);
  EXPECT_EQ(LayoutHob(), nullptr);
}

TEST_F(HandOffTest, TheImagesTableIsFoundFromItsLastPlaceDownToOffsetZero) {
  // An empty table still has its terminator, which is the final 24 bytes of the sum.
  const fwimage::Bytes file = LayoutFileBytes({});  // 24 + 4 + 16 + 24 = 68 bytes
  ASSERT_EQ(file.size(), 68u);
  struct Case {
    uint32_t offset;
    bool found;
  };
  // 0x1000000 - 68 is 0xFFFFBC, the last offset where the file fits. It is a multiple of 4 but not
  // of 8, so a search in steps of 8 would miss it. From 0xFFFFC0 only 64 bytes remain.
  for (const Case& c : {Case{0, true}, Case{0x800000, true}, Case{0xFFFFBC, true}, Case{0xFFFFC0, false}, Case{0xFFFFF4, false}}) {
    SCOPED_TRACE(c.offset);
    RecoveryImage image;
    // Near the end just the part that fits is copied, which leaves a file cut off by the end of
    // the image.
    const size_t fits = std::min<size_t>(file.size(), RECOVERY_IMAGE_SIZE - c.offset);
    std::memcpy(image.Data() + c.offset, file.data(), fits);
    LayoutTable table{};
    EXPECT_EQ(FindFlashLayoutInImage(image.Data(), &table) == EFI_SUCCESS, c.found);
    // The entries start after the first 24 + 4 + 16 = 44 bytes, and the table points into the
    // image instead of holding a copy.
    if (c.found) EXPECT_EQ(reinterpret_cast<const uint8_t*>(table.Entries), image.Data() + c.offset + 44);
  }
}

// The highest place that passes all three checks wins, on a processor with SSE2 and on one
// without: places above it whose first dword, or whose whole name, is the layout file's but
// whose section GUID is not, are passed over, and so is a second table lower down.
TEST_F(HandOffTest, TheHighestFullMatchInTheImageWins) {
  const fwimage::Bytes upper = LayoutFileBytes({{0xFF000000ull, 0x1000, 0x1000, 0, 0x08}});
  const fwimage::Bytes lower = LayoutFileBytes({{0xFF000000ull, 0x2000, 0x1000, 0, 0x08}});
  fwimage::Bytes nameOnly = upper;
  nameOnly[28] ^= 1;  // the section's GUID
  const fwimage::Bytes firstDword(upper.begin(), upper.begin() + 4);
  for (bool sse2 : {false, true}) {
    SCOPED_TRACE(sse2);
    sim::Machine& m = sim::Machine::Get();
    m.cpuid.clear();
    if (sse2) {
      m.cpuid[{0u, 0u}] = {1, 0, 0, 0};
      m.cpuid[{1u, 0u}] = {0, 0, 0, 7u << 24};
    }
    RecoveryImage image;
    image.Put(0xFFFFE0, firstDword);
    image.Put(0xF00004, nameOnly);
    image.Put(0xC00010, upper);
    image.Put(0x000100, lower);
    LayoutTable table{};
    ASSERT_EQ(FindFlashLayoutInImage(image.Data(), &table), EFI_SUCCESS);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(table.Entries), image.Data() + 0xC00010 + 44);
    EXPECT_EQ(m.cr4, 0u);
  }
}

// A volume that ends exactly where the image does lies inside it.
TEST_F(HandOffTest, AnImageVolumeEndingAtTheImagesEndIsPublished) {
  Flash flash(kFlash, {{Good(1), 0x00000, 0x02}}, 0x60000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  RecoveryImage image;
  const fwimage::Bytes last = VolumeOf({FileOf(0x51, EFI_FV_FILETYPE_DXE_CORE)}, 0x50);
  const uint32_t at = RECOVERY_IMAGE_SIZE - static_cast<uint32_t>(last.size());
  image.Put(0x100000, LayoutFileBytes({image.Entry(at, last, 0x08)}));
  ASSERT_EQ(HandOffVolumePass(image.Data(), PS()), EFI_SUCCESS);
  EXPECT_EQ(FvHobs(), (std::vector<Hob>{{reinterpret_cast<uintptr_t>(image.Data()) + at, last.size()}}));
}

// The layout file's own size is cut at the image's end: a file near the end that claims more
// is read only up to it, never into what follows the image (zeros here, which would pass
// for the terminating entry).
TEST_F(HandOffTest, ALayoutFileClaimingMoreThanTheImageHoldsIsReadOnlyToItsEnd) {
  RecoveryImage image(256);
  std::memset(image.Data() + RECOVERY_IMAGE_SIZE, 0, 256);
  fwimage::Bytes file = LayoutFileBytes({{0xFF000000ull, 0, 0x1000, 0, 0x08}}, false);
  ASSERT_EQ(file.size(), 68u);
  file[20] = 0x00;  // the FFS size: 0x100 bytes
  file[21] = 0x01;
  file[22] = 0x00;
  image.Put(RECOVERY_IMAGE_SIZE - 68, file);
  LayoutTable table{};
  EXPECT_EQ(FindFlashLayoutInImage(image.Data(), &table), EFI_NOT_FOUND);
}

}  // namespace
