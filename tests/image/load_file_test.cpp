// LoadFile and LoadFileViaPpi on a live core record: in place before memory, into pages
// after it, the S3 rules, the read routine's page, and the failures.
#include <cstring>

#include "core/install_memory.h"
#include "core/ppi_database.h"
#include "pi/boot_mode.h"
#include "tests/image/image_test_support.h"
#include "tests/support/core_fixture.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/section.h"

namespace imgtest {
namespace {

constexpr size_t kFileDataOffset = 24 + 4;  // file header, then the first section's header
constexpr size_t kMemoryBytes = 4 << 20;

class LoadFileTest : public coretest::CoreTest {
 protected:
  LoadFileTest() : files_(512 * 1024) {
    const ImageLoaderOps* ops = nullptr;
    GetImageLoaderOps(nullptr, &ops, nullptr);
    P()->ImageLoaderOpsPtr = ops;
  }

  // Where the next file's first section data will lie.
  uintptr_t NextData() const { return (uintptr_t)files_.get() + used_ + kFileDataOffset; }

  // Appends a PEIM file holding the given sections and returns the address of its file header as
  // the handle. used_ advances in steps of 8, so a file of 1001 bytes takes 1008. Files are not
  // removed: everything one test puts must fit in the buffer together.
  EFI_PEI_FILE_HANDLE PutFile(const std::vector<Bytes>& sections) {
    Bytes file = fwimage::File(coretest::TestGuid(1), EFI_FV_FILETYPE_PEIM, fwimage::SectionStream(sections));
    EXPECT_LE(used_ + file.size(), files_.size());
    uint8_t* at = files_.get() + used_;
    std::memcpy(at, file.data(), file.size());
    used_ += (file.size() + 7) & ~size_t(7);
    return at;
  }
  EFI_PEI_FILE_HANDLE PutPe32(const Bytes& image) { return PutFile({fwimage::Pe32Section(image)}); }
  EFI_PEI_FILE_HANDLE PutTe(const Bytes& image) { return PutFile({fwimage::TeSection(image)}); }

  void InstallMemory() {
    // ExecMemory rather than plain heap, because pages handed out from here hold loaded images
    // whose entry points a test calls.
    memory_ = std::make_unique<ExecMemory>(kMemoryBytes);
    ASSERT_EQ(EFI_SUCCESS, InstallPeiMemory(PS(), (uintptr_t)memory_->get(), kMemoryBytes));
  }
  // False for every address until InstallMemory has run; the end address itself is outside.
  bool InMemory(uint64_t address) const {
    return memory_ && address >= (uintptr_t)memory_->get() && address < (uintptr_t)memory_->get() + kMemoryBytes;
  }

  // The outputs start as 0xA5A5A5A5 so that a test can tell a result LoadFile left alone from one
  // it set to zero.
  struct Result {
    EFI_STATUS status;
    UINT64 address = 0xA5A5A5A5, size = 0xA5A5A5A5, entry = 0xA5A5A5A5;
    uint32_t auth = 0xA5A5A5A5;
  };
  Result Load(EFI_PEI_FILE_HANDLE file) {
    Result r;
    r.status = LoadFile(nullptr, file, &r.address, &r.size, &r.entry, &r.auth);
    return r;
  }

  // Memory allocation HOBs of type 4 (boot-services data).
  std::vector<std::pair<uint64_t, uint64_t>> DataAllocations() {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    auto* h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(P()->HandoffHob);
    // HOBs differ in size, so the walk steps by each one's HobLength until it meets the end
    // marker.
    for (; h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST; h = (EFI_HOB_GENERIC_HEADER*)((uint8_t*)h + h->HobLength)) {
      if (h->HobType != EFI_HOB_TYPE_MEMORY_ALLOCATION) continue;
      auto* a = reinterpret_cast<EFI_HOB_MEMORY_ALLOCATION*>(h);
      if (a->AllocDescriptor.MemoryType == EfiBootServicesData)
        out.push_back({a->AllocDescriptor.MemoryBaseAddress, a->AllocDescriptor.MemoryLength});
    }
    return out;
  }

  ExecMemory files_;
  size_t used_ = 0;
  std::unique_ptr<ExecMemory> memory_;
};

// The read routine never reads past the image it was handed: a read at the end is cut short
// and the count says how many bytes were copied.
TEST(ReadFromImageBuffer, CopiesUpToTheImageEndAndLowersTheCount) {
  const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ImageBuffer handle = {image, sizeof image};
  // Eight bytes are available: from offset 6 a request for 4 gets 2, and from offset 8 it gets
  // none. Offset 0xFFFFFFFF plus 4 wraps to 3 in 32 bits, so a bounds check on that sum would
  // wrongly pass.
  struct Case {
    UINT32 offset, asked, copied;
  } cases[] = {{0, 4, 4}, {2, 6, 6}, {6, 4, 2}, {8, 4, 0}, {0xFFFFFFFFu, 4, 0}, {0, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << k.offset << " asked " << k.asked);
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    UINT32 count = k.asked;
    EXPECT_EQ(EFI_SUCCESS, ReadFromImageBuffer(&handle, k.offset, &count, buffer));
    EXPECT_EQ(k.copied, count);
    for (UINT32 i = 0; i < sizeof buffer; i++) EXPECT_EQ(i < k.copied ? image[k.offset + i] : 0xEE, buffer[i]) << i;
  }
}

TEST_F(LoadFileTest, BeforeMemoryAPe32ImageRunsWhereItLies) {
  Bytes pe = Pe32();
  EFI_PEI_FILE_HANDLE file = PutPe32(pe);
  uintptr_t data = (uintptr_t)file + kFileDataOffset;
  // The image is linked at 0x400000. Lying anywhere else, it would change if relocated, which
  // gives the byte comparison below its meaning.
  ASSERT_NE(0x400000u, data);
  uint64_t freeTop = P()->HandoffHob->EfiFreeMemoryTop;
  Result r = Load(file);
  ASSERT_EQ(EFI_SUCCESS, r.status);
  EXPECT_EQ(data, r.address);
  EXPECT_EQ(fwimage::U32At(pe, Offsets(pe).SizeOfImage()), r.size);
  EXPECT_EQ(data + fwimage::U32At(pe, Offsets(pe).EntryRva()), r.entry);
  EXPECT_EQ(0u, r.auth);
  EXPECT_EQ(0, std::memcmp((void*)data, pe.data(), pe.size()));  // not relocated
  // Running in place takes no pages and makes no copy of the read routine.
  EXPECT_EQ(freeTop, P()->HandoffHob->EfiFreeMemoryTop);
  EXPECT_EQ(0u, P()->ReadStubCopy);
}

// In place, only the low 16 bits of e_lfanew locate the PE header: a value of 0x10000 or
// more still names the header at its low half.
TEST_F(LoadFileTest, InPlaceTheDosHeaderOffsetCountsItsLow16BitsOnly) {
  Bytes pe = Pe32();
  const PeOffsets o = Offsets(pe);
  ASSERT_LT(o.pe, 0x10000u);
  // With a header at 0x80 this stores 0x30080, whose low half is still 0x80.
  fwimage::PutU32(pe, 0x3C, 0x30000u + (uint32_t)o.pe);
  EFI_PEI_FILE_HANDLE file = PutPe32(pe);
  uintptr_t data = (uintptr_t)file + kFileDataOffset;
  Result r = Load(file);
  ASSERT_EQ(EFI_SUCCESS, r.status);
  EXPECT_EQ(fwimage::U32At(pe, o.SizeOfImage()), r.size);
  EXPECT_EQ(data + fwimage::U32At(pe, o.EntryRva()), r.entry);
}

TEST_F(LoadFileTest, TeSectionWinsAndReportsItsSectionSize) {
  Bytes pe = Pe32(), te = ToTe(pe);
  // The PE32 section comes first, so picking the TE one shows that type outranks order in the
  // file.
  EFI_PEI_FILE_HANDLE file = PutFile({fwimage::Pe32Section(pe), fwimage::TeSection(te)});
  // Skips the padded PE32 section. For a 1001-byte image that section takes 1005 bytes, padded to
  // 1008, and the TE data lies at 28 + 1008 = 1036.
  size_t teData = kFileDataOffset + ((4 + pe.size() + 3) & ~size_t(3));
  uintptr_t data = (uintptr_t)file + teData;
  Result r = Load(file);
  ASSERT_EQ(EFI_SUCCESS, r.status);
  EXPECT_EQ(data, r.address);
  EXPECT_EQ(te.size(), r.size);
  // RVAs in a TE image still count from the start of the PE image, so the stripped bytes come off
  // and the 40-byte TE header goes on: with 0x200 stripped, RVA 0x1000 lies at data + 0xE28.
  EXPECT_EQ(data + 40 + fwimage::U32At(te, 8) - fwimage::U16At(te, 6), r.entry);
}

TEST_F(LoadFileTest, OptionalResultsMayBeNullAndRequiredOnesMayNot) {
  Bytes pe = Pe32();
  EFI_PEI_FILE_HANDLE file = PutPe32(pe);
  UINT64 entry = 0;
  uint32_t auth = 7;
  EXPECT_EQ(EFI_SUCCESS, LoadFile(nullptr, file, nullptr, nullptr, &entry, &auth));
  EXPECT_EQ((uintptr_t)file + kFileDataOffset + fwimage::U32At(pe, Offsets(pe).EntryRva()), entry);
  EXPECT_EQ(0u, auth);
  EXPECT_EQ(EFI_INVALID_PARAMETER, LoadFile(nullptr, file, nullptr, nullptr, nullptr, &auth));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LoadFile(nullptr, file, nullptr, nullptr, &entry, nullptr));
}

TEST_F(LoadFileTest, RefusesFilesWithoutAUsableImage) {
  auto pe = [](uint16_t machine) {
    Bytes b = Pe32();
    fwimage::PutU16(b, Offsets(b).Machine(), machine);
    return b;
  };
  // The TE header keeps its machine at offset 2, so this variant is patched after conversion.
  Bytes teIa64 = ToTe(Pe32());
  fwimage::PutU16(teIa64, 2, IMAGE_FILE_MACHINE_IA64);
  Bytes farHeader = Pe32();
  // 0xFFF0 fits in the low 16 bits, so it is not shortened to something inside the section.
  fwimage::PutU32(farHeader, 0x3C, 0xFFF0);
  struct Case {
    const char* what;
    std::vector<Bytes> sections;
    EFI_STATUS status;
  } cases[] = {
      {"no image section", {fwimage::RawSection({1, 2, 3})}, EFI_NOT_FOUND},
      {"IA64", {fwimage::Pe32Section(pe(IMAGE_FILE_MACHINE_IA64))}, EFI_UNSUPPORTED},
      {"ARM", {fwimage::Pe32Section(pe(0x1C2))}, EFI_UNSUPPORTED},
      {"TE for IA64", {fwimage::TeSection(teIa64)}, EFI_UNSUPPORTED},
      {"EBC", {fwimage::Pe32Section(pe(IMAGE_FILE_MACHINE_EBC))}, EFI_SUCCESS},
      {"X64", {fwimage::Pe32Section(pe(IMAGE_FILE_MACHINE_X64))}, EFI_SUCCESS},
      {"PE32 section shorter than a DOS header", {fwimage::Pe32Section({'M', 'Z', 0, 0, 0, 0})}, EFI_LOAD_ERROR},
      {"PE header past the section end", {fwimage::Pe32Section(farHeader)}, EFI_LOAD_ERROR},
      {"TE section shorter than a TE header", {fwimage::TeSection({'V', 'Z', 0x4C, 0x01})}, EFI_LOAD_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Result r = Load(PutFile(k.sections));
    EXPECT_EQ(k.status, r.status);
    // A refusal clears entry and auth but leaves address and size as the caller set them.
    if (k.status != EFI_SUCCESS) {
      EXPECT_EQ(0u, r.entry);
      EXPECT_EQ(0u, r.auth);
      EXPECT_EQ(0xA5A5A5A5u, r.address);
      EXPECT_EQ(0xA5A5A5A5u, r.size);
    }
  }
}

TEST_F(LoadFileTest, AfterMemoryImagesAreLoadedIntoPagesRelocatedAndRecorded) {
  InstallMemory();
  for (bool te : {false, true}) {
    SCOPED_TRACE(te ? "TE" : "PE32");
    Bytes pe = Pe32();
    Bytes image = te ? ToTe(pe) : pe;
    EFI_PEI_FILE_HANDLE file = te ? PutTe(image) : PutPe32(image);
    Result r = Load(file);
    ASSERT_EQ(EFI_SUCCESS, r.status);
    EXPECT_TRUE(InMemory(r.address));
    EXPECT_EQ(0u, r.address % 4096);
    EXPECT_EQ(fwimage::U32At(pe, Offsets(pe).SizeOfImage()), r.size);
    // A TE image is loaded with its header at the start of the page, so RVA 0 would lie
    // StrippedSize - 40 bytes earlier: 472 bytes for 512 stripped. A PE32 image needs no such
    // correction.
    uint32_t shift = te ? fwimage::U16At(image, 6) - 40u : 0;
    EXPECT_EQ(r.address - shift + fwimage::U32At(pe, Offsets(pe).EntryRva()), r.entry);
    auto hobs = DataAllocations();
    // Matches one page exactly, so this expectation depends on the test image's allocation staying
    // at 4096 bytes.
    EXPECT_NE(hobs.end(), std::find(hobs.begin(), hobs.end(), std::make_pair(r.address, (uint64_t)4096)));
    auto entry = reinterpret_cast<uint32_t (*)(void*, const void*)>((uintptr_t)r.entry);
    // Calls the image's IA32 code directly, so the test itself must run as a 32-bit x86 program.
    EXPECT_EQ(kEntryResult, entry(nullptr, nullptr));
  }
}

TEST_F(LoadFileTest, ReadRoutineIsCopiedOnceAndTheCopyIsWhatRuns) {
  InstallMemory();
  EFI_PEI_FILE_HANDLE file = PutPe32(Pe32());
  ASSERT_EQ(EFI_SUCCESS, Load(file).status);
  UINT32 stub = P()->ReadStubCopy;
  ASSERT_TRUE(InMemory(stub));
  EXPECT_EQ(0, std::memcmp((void*)(uintptr_t)stub, (const void*)&ReadFromImageBuffer, READ_STUB_BYTES));
  size_t allocations = DataAllocations().size();
  ASSERT_EQ(EFI_SUCCESS, Load(file).status);
  EXPECT_EQ(stub, P()->ReadStubCopy);
  EXPECT_EQ(allocations + 1, DataAllocations().size());  // the image's pages only
  // A routine that refuses every read, placed in the recorded page, now fails the load.
  static const uint8_t kReturnDeviceError[] = {0xB8, 0x07, 0x00, 0x00, 0x80, 0xC3};  // mov eax, 0x80000007; ret
  // Only the copy is overwritten. ReadFromImageBuffer itself is unchanged, so the device error
  // shows that LoadFile calls the copy.
  std::memcpy((void*)(uintptr_t)stub, kReturnDeviceError, sizeof kReturnDeviceError);
  EXPECT_EQ(EFI_DEVICE_ERROR, Load(file).status);
}

// On S3 resume an image runs in place only when it needs no relocation: TE always, PE32
// when linked where its data lies, PE32+ never (0x34 holds the upper half of its base).
TEST_F(LoadFileTest, S3ResumeRunsInPlaceOnlyWhatNeedsNoRelocation) {
  InstallMemory();
  // rebased means relinked to where the section data will lie; inPlace is the expected outcome.
  // The last case repeats the second under a normal boot, showing that the boot mode is what
  // permits running in place.
  struct Case {
    const char* what;
    EFI_BOOT_MODE mode;
    bool te, pe64, rebased, inPlace;
  } cases[] = {
      {"TE", EFI_BOOT_ON_S3_RESUME, true, false, false, true},
      {"PE32 at its linked address", EFI_BOOT_ON_S3_RESUME, false, false, true, true},
      {"PE32 linked elsewhere", EFI_BOOT_ON_S3_RESUME, false, false, false, false},
      {"PE32+ linked below 4 GiB at its address", EFI_BOOT_ON_S3_RESUME, false, true, true, false},
      {"PE32 at its linked address in a normal boot", EFI_BOOT_WITH_FULL_CONFIGURATION, false, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    P()->HandoffHob->BootMode = k.mode;
    Bytes image = k.pe64 ? Pe64() : Pe32();
    // Must come before the file is put: PutFile advances used_, and NextData would then name the
    // following file's place.
    if (k.rebased) image = fwimage::RebaseImage(image, NextData());
    if (k.te) image = ToTe(image);
    EFI_PEI_FILE_HANDLE file = k.te ? PutTe(image) : PutPe32(image);
    Result r = Load(file);
    ASSERT_EQ(EFI_SUCCESS, r.status);
    EXPECT_EQ(k.inPlace, r.address == (uintptr_t)file + kFileDataOffset);
    EXPECT_EQ(!k.inPlace, InMemory(r.address));
  }
}

TEST_F(LoadFileTest, FailuresAfterMemoryLeaveTheResultsCleared) {
  InstallMemory();
  Bytes badSubsystem = Pe32();
  fwimage::PutU16(badSubsystem, Offsets(badSubsystem).Subsystem(), 1);
  Result r = Load(PutPe32(badSubsystem));
  EXPECT_EQ(EFI_UNSUPPORTED, r.status);
  EXPECT_EQ(0u, r.entry);
  EXPECT_EQ(0xA5A5A5A5u, r.address);
  // With memory installed LoadFile depends on the loader's operations, so clearing the pointer
  // gives a not-ready status instead of a fallback to running in place.
  P()->ImageLoaderOpsPtr = nullptr;
  EXPECT_EQ(EFI_NOT_READY, Load(PutPe32(Pe32())).status);
}

TEST_F(LoadFileTest, NoPageForTheReadRoutineFailsTheLoad) {
  InstallMemory();
  EFI_HOB_HANDOFF_INFO_TABLE* h = P()->HandoffHob;
  // Leaves 64 bytes free, less than the page the read routine's copy needs, so ReadStubCopy stays
  // 0.
  h->EfiFreeMemoryTop = h->EfiFreeMemoryBottom + 64;
  Result r = Load(PutPe32(Pe32()));
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, r.status);
  EXPECT_EQ(0u, r.entry);
  EXPECT_EQ(0u, P()->ReadStubCopy);
}

TEST_F(LoadFileTest, NoPagesForTheImageIsRefusedAsAZeroDestination) {
  InstallMemory();
  EFI_HOB_HANDOFF_INFO_TABLE* h = P()->HandoffHob;
  // Room for the read routine's page and its HOB, not for one more page.
  h->EfiFreeMemoryTop = ((h->EfiFreeMemoryBottom + 2 * sizeof(EFI_HOB_MEMORY_ALLOCATION) + 4095) & ~4095ull) + 4096;
  Result r = Load(PutPe32(Pe32()));
  EXPECT_EQ(EFI_INVALID_PARAMETER, r.status);
  // Nonzero shows the routine's page was granted, so it is the image's allocation that failed.
  EXPECT_NE(0u, P()->ReadStubCopy);
  EXPECT_EQ(0u, r.entry);
}

// An entry point is handed to the dispatcher, which calls it: one outside the image is
// refused, in place and after loading alike, for PE32 and TE.
TEST_F(LoadFileTest, EntryPointOutsideTheImageIsRefused) {
  const Bytes pe = Pe32();
  const uint32_t sizeOfImage = fwimage::U32At(pe, Offsets(pe).SizeOfImage());
  // The in-place pass must come first, since InstallMemory is not undone within the test.
  for (bool memory : {false, true}) {
    if (memory) InstallMemory();
    for (bool te : {false, true}) {
      // The first value wraps when added to a 32-bit address, landing 16 bytes below it, so a
      // check of the sum against the image's end alone would miss it. The second lies past the end
      // without wrapping.
      for (uint32_t rva : {0xFFFFFFF0u, sizeOfImage + 0x40}) {
        SCOPED_TRACE(::testing::Message() << (memory ? "into memory " : "in place ") << (te ? "TE " : "PE32 ") << rva);
        Bytes image = pe;
        fwimage::PutU32(image, Offsets(image).EntryRva(), rva);
        if (te) image = ToTe(image);
        Result r = Load(te ? PutTe(image) : PutPe32(image));
        EXPECT_EQ(EFI_LOAD_ERROR, r.status);
        EXPECT_EQ(0u, r.entry);
      }
    }
  }
}

// An image without relocations loads only where it was linked, and nothing relocates its
// entry point there: the loaded image's own bounds decide it. The file is examined through
// the low 16 bits of e_lfanew and loaded through all 32, so this file carries two headers:
// at the low offset the fixture's own, whose entry lies inside its image, and 64 KiB on a
// relocation-stripped one whose sections lie 68 KiB further up and whose entry is the RVA
// given. The pages the load gets are found by taking them once and giving them back.
TEST_F(LoadFileTest, RelocationStrippedImageAtItsOwnBaseHasItsEntryChecked) {
  InstallMemory();
  ASSERT_EQ(EFI_SUCCESS, Load(PutPe32(Pe32())).status);  // the read routine's page exists now
  const Bytes pe = Pe32();
  const PeOffsets o = Offsets(pe);
  constexpr uint32_t kHigh = 0x10000, kShift = 0x11000;
  const uint32_t sizeOfImage = fwimage::U32At(pe, o.SizeOfImage()) + kShift;
  const uint32_t pages = (sizeOfImage + 4095) / 4096;
  const uint32_t entryRva = fwimage::U32At(pe, o.EntryRva()) + kShift;
  for (uint32_t rva : {entryRva, sizeOfImage - 1, sizeOfImage}) {
    SCOPED_TRACE(rva);
    EFI_PHYSICAL_ADDRESS next = 0;
    ASSERT_EQ(EFI_SUCCESS, (*PS())->AllocatePages(PS(), EfiBootServicesData, pages, &next));
    P()->HandoffHob->EfiFreeMemoryTop += (UINT64)pages * 4096;
    Bytes image = pe;
    image.resize(kHigh + pe.size(), 0);
    const size_t headers = o.sectionTable + 40u * o.sections;
    std::copy(pe.begin() + o.pe, pe.begin() + headers, image.begin() + kHigh + o.pe);
    fwimage::PutU32(image, 0x3C, kHigh + (uint32_t)o.pe);
    PeOffsets h = o;
    h.pe += kHigh, h.optional += kHigh, h.sectionTable += kHigh;
    fwimage::PutU16(image, h.Characteristics(), fwimage::U16At(image, h.Characteristics()) | EFI_IMAGE_FILE_RELOCS_STRIPPED);
    fwimage::PutU32(image, h.ImageBase(), (uint32_t)next);
    fwimage::PutU32(image, h.SizeOfImage(), sizeOfImage);
    fwimage::PutU32(image, h.SizeOfHeaders(), (uint32_t)(kHigh + headers + 7) & ~7u);
    fwimage::PutU32(image, h.EntryRva(), rva);
    for (unsigned d = 0; d < fwimage::U32At(image, h.RvaCount()); d++) {
      fwimage::PutU32(image, h.Directory(d), 0);
      fwimage::PutU32(image, h.Directory(d) + 4, 0);
    }
    for (uint16_t i = 0; i < o.sections; i++) {
      const size_t va = h.sectionTable + 40u * i + 12;
      fwimage::PutU32(image, va, fwimage::U32At(image, va) + kShift);
    }
    Result r = Load(PutPe32(image));
    if (rva < sizeOfImage) {
      ASSERT_EQ(EFI_SUCCESS, r.status);
      EXPECT_EQ(next, r.address);
      EXPECT_EQ(next + rva, r.entry);
    } else {
      EXPECT_EQ(EFI_LOAD_ERROR, r.status);
      EXPECT_EQ(0u, r.entry);
    }
  }
}

TEST_F(LoadFileTest, LoadFileViaPpiUsesTheInstalledInstance) {
  EFI_PEI_FILE_HANDLE file = PutPe32(Pe32());
  UINT64 address = 0, size = 0, entry = 0;
  EXPECT_EQ(EFI_NOT_FOUND, LoadFileViaPpi(PS(), file, &address, &size, &entry));
  EXPECT_EQ(0x80000010u, LoadFilePpiDescriptor.Flags);
  EXPECT_EQ(0, std::memcmp(LoadFilePpiDescriptor.Guid, &gEfiPeiLoadFilePpiGuid, sizeof(EFI_GUID)));
  EXPECT_EQ(&LoadFile, static_cast<const EFI_PEI_LOAD_FILE_PPI*>(LoadFilePpiDescriptor.Ppi)->LoadFile);
  ASSERT_EQ(EFI_SUCCESS, InstallPpi(PS(), &LoadFilePpiDescriptor));
  ASSERT_EQ(EFI_SUCCESS, LoadFileViaPpi(PS(), file, &address, &size, &entry));
  // Comparable because memory is not installed: both calls leave the image in place, while loads
  // into memory would each take new pages.
  Result direct = Load(file);
  EXPECT_EQ(direct.address, address);
  EXPECT_EQ(direct.size, size);
  EXPECT_EQ(direct.entry, entry);
}

}  // namespace
}  // namespace imgtest
