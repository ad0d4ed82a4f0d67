// ReadImageInfo on the toolchain-built images and on variants damaged by the tests.
#include <functional>

#include "tests/image/image_test_support.h"

namespace imgtest {
namespace {

TEST(LoaderInfo, ReadsPe32AndPe32PlusHeaders) {
  for (const char* name : {"LoaderPe32", "LoaderPe64"}) {
    SCOPED_TRACE(name);
    Bytes file = Fixture(name);
    PeOffsets o = Offsets(file);
    Loader l(file);
    ASSERT_EQ(EFI_SUCCESS, l.Info());
    const ImageLoadContext& c = l.ctx();
    EXPECT_EQ(0, c.IsTe);
    EXPECT_EQ(fwimage::U16At(file, o.Machine()), c.Machine);
    EXPECT_EQ(11, c.Subsystem);
    EXPECT_EQ(3u, c.CodeMemoryType);
    EXPECT_EQ(4u, c.DataMemoryType);
    // ReadImageInfo leaves the linked base in ImageAddress; the header field is 8 bytes wide in
    // PE32+ and 4 in PE32.
    EXPECT_EQ(o.plus ? fwimage::U64At(file, o.ImageBase()) : fwimage::U32At(file, o.ImageBase()), c.ImageAddress);
    EXPECT_EQ(fwimage::U32At(file, o.SizeOfImage()), c.ImageSize);
    EXPECT_EQ(fwimage::U32At(file, o.SizeOfHeaders()), c.SizeOfHeaders);
    EXPECT_EQ(32u, c.SectionAlignment);
    EXPECT_EQ(o.pe, c.HeaderOffset);
    EXPECT_EQ(0, c.NoRelocations);
    EXPECT_EQ(0u, c.DebugEntryRva);
    EXPECT_EQ(0u, c.RelocationTarget);
    EXPECT_EQ(LOAD_ERROR_NONE, c.LoadError);
  }
}

TEST(LoaderInfo, TeImageIsLinkedWhereItsHeaderSitsAndEndsWithItsLastDirectory) {
  Bytes pe = Pe32();
  Bytes te = ToTe(pe);
  uint16_t stripped = fwimage::U16At(te, 6);
  Loader l(te);
  ASSERT_EQ(EFI_SUCCESS, l.Info());
  EXPECT_EQ(1, l.ctx().IsTe);
  EXPECT_EQ(4096u, l.ctx().SectionAlignment);
  EXPECT_EQ(fwimage::U32At(te, 12) - stripped + 40u, l.ctx().SizeOfHeaders);
  // The linked address is that of the TE header, not of the stripped PE start: with 0x200 stripped
  // from an image based at 0x400000 it is 0x4001D8.
  EXPECT_EQ(fwimage::U64At(te, 16) + stripped - 40, l.ctx().ImageAddress);
  EXPECT_EQ(0x400000u + stripped - 40, l.ctx().ImageAddress);
  // Relocations end the image; a debug directory starting later ends it instead.
  EXPECT_EQ((uint64_t)fwimage::U32At(te, 24) + fwimage::U32At(te, 28), l.ctx().ImageSize);
  // Offsets 24 and 28 hold the relocation directory's RVA and size, 32 and 36 the debug
  // directory's. A TE header has no SizeOfImage, so the image's end must be derived from them.
  fwimage::PutU32(te, 32, fwimage::U32At(te, 24) + 0x100);
  fwimage::PutU32(te, 36, 0x40);
  Loader later(te);
  ASSERT_EQ(EFI_SUCCESS, later.Info());
  EXPECT_EQ((uint64_t)fwimage::U32At(te, 24) + 0x140, later.ctx().ImageSize);
  // Debug data now ends 0xC0 bytes before the relocations begin, so the relocations decide the
  // size again.
  fwimage::PutU32(te, 32, fwimage::U32At(te, 24) - 0x100);
  Loader earlier(te);
  ASSERT_EQ(EFI_SUCCESS, earlier.Info());
  EXPECT_EQ((uint64_t)fwimage::U32At(te, 24) + fwimage::U32At(te, 28), earlier.ctx().ImageSize);
}

TEST(LoaderInfo, MemoryTypesFollowTheSubsystem) {
  // code and data are the expected memory types, compared only for accepted subsystems. 14 is the
  // first value past the accepted run of 10 to 13.
  struct Case {
    uint16_t subsystem;
    EFI_STATUS status;
    uint32_t code, data;
  } cases[] = {{10, EFI_SUCCESS, 1, 2}, {11, EFI_SUCCESS, 3, 4}, {12, EFI_SUCCESS, 5, 6},
               {13, EFI_SUCCESS, 5, 6}, {1, EFI_UNSUPPORTED, 0, 0},  {14, EFI_UNSUPPORTED, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.subsystem);
    Bytes file = Pe32();
    fwimage::PutU16(file, Offsets(file).Subsystem(), k.subsystem);
    Loader l(file);
    ASSERT_EQ(k.status, l.Info());
    if (k.status == EFI_SUCCESS) {
      EXPECT_EQ(k.code, l.ctx().CodeMemoryType);
      EXPECT_EQ(k.data, l.ctx().DataMemoryType);
    } else {
      EXPECT_EQ(LOAD_ERROR_BAD_SUBSYSTEM, l.ctx().LoadError);
    }
  }
}

// The header check accepts listed machines or listed Magic values; the machine check then
// keeps IA32, X64 and EBC only. The optional-header layout follows the machine, and the
// Magic only for EBC and unknown machines.
TEST(LoaderInfo, MachineAndMagicDecideAcceptanceAndLayout) {
  // loadError separates the two checks: a bad header is reported as LOAD_ERROR_BAD_HEADER, while a
  // machine refused later leaves it 0. The case expecting address 0x1 reads a 4-byte base 28 bytes
  // into the optional header, where PE32+ keeps the upper half of 0x140000000.
  struct Case {
    const char* what;
    bool pe64;
    uint16_t machine, magic;
    EFI_STATUS status;
    uint32_t loadError;
    uint64_t imageAddress;
  } cases[] = {
      {"IA64 passes the header check, not the machine check", true, IMAGE_FILE_MACHINE_IA64, 0x20B, EFI_UNSUPPORTED, 0, 0},
      {"EBC with PE32 Magic", false, IMAGE_FILE_MACHINE_EBC, 0x10B, EFI_SUCCESS, 0, 0x400000},
      {"EBC with PE32+ Magic", true, IMAGE_FILE_MACHINE_EBC, 0x20B, EFI_SUCCESS, 0, 0x140000000ull},
      {"EBC PE32+ image read with the PE32 layout its Magic claims", true, IMAGE_FILE_MACHINE_EBC, 0x10B,
       EFI_SUCCESS, 0, 0x1},
      {"EBC with an unlisted Magic", false, IMAGE_FILE_MACHINE_EBC, 0x1234, EFI_UNSUPPORTED, LOAD_ERROR_BAD_HEADER, 0},
      {"X64 keeps the PE32+ layout whatever its Magic", true, IMAGE_FILE_MACHINE_X64, 0x10B, EFI_SUCCESS, 0,
       0x140000000ull},
      {"unknown machine with a listed Magic", false, 0x1C2, 0x10B, EFI_UNSUPPORTED, 0, 0},
      {"unknown machine and Magic", false, 0x1C2, 0x1234, EFI_UNSUPPORTED, LOAD_ERROR_BAD_HEADER, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes file = k.pe64 ? Pe64() : Pe32();
    PeOffsets o = Offsets(file);
    fwimage::PutU16(file, o.Machine(), k.machine);
    fwimage::PutU16(file, o.Magic(), k.magic);
    Loader l(file);
    EXPECT_EQ(k.status, l.Info());
    EXPECT_EQ(k.loadError, l.ctx().LoadError);
    if (k.status == EFI_SUCCESS) EXPECT_EQ(k.imageAddress, l.ctx().ImageAddress);
  }
}

// Fails without touching the count or the buffer.
EFI_STATUS EFIAPI FailingRead(VOID*, UINT32, UINT32*, VOID*) { return EFI_DEVICE_ERROR; }

TEST(LoaderInfo, RefusesDamagedHeaders) {
  // Cutting at 0x40 in the optional header removes Subsystem, at 0x44, but leaves the signature,
  // machine and Magic, so the subsystem check is the one that refuses. Cutting the section table
  // at 60 bytes leaves one whole 40-byte header and half of the next.
  struct Case {
    const char* what;
    // Works on a fresh PE32 image each time, so the cases do not build on each other.
    std::function<void(Bytes&)> damage;
    EFI_STATUS status;
    uint32_t loadError;
  } cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, EFI_UNSUPPORTED, LOAD_ERROR_BAD_HEADER},
      {"only the DOS header", [](Bytes& b) { b.resize(64); }, EFI_UNSUPPORTED, LOAD_ERROR_BAD_HEADER},
      {"bad PE signature", [](Bytes& b) { b[Offsets(b).pe + 1] = 'X'; }, EFI_UNSUPPORTED, LOAD_ERROR_BAD_HEADER},
      {"e_lfanew past the file", [](Bytes& b) { fwimage::PutU32(b, 0x3C, 0xFFFFFFF0u); }, EFI_UNSUPPORTED, LOAD_ERROR_BAD_HEADER},
      {"cut inside the optional header", [](Bytes& b) { b.resize(Offsets(b).optional + 0x40); }, EFI_UNSUPPORTED,
       LOAD_ERROR_BAD_SUBSYSTEM},
      {"cut inside the section table", [](Bytes& b) { b.resize(Offsets(b).sectionTable + 60); }, EFI_LOAD_ERROR,
       LOAD_ERROR_READ},
      {"section table far past the file", [](Bytes& b) { fwimage::PutU16(b, Offsets(b).pe + 20, 0xFFF0); }, EFI_LOAD_ERROR,
       LOAD_ERROR_READ},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes file = Pe32();
    k.damage(file);
    Loader l(file);
    EXPECT_EQ(k.status, l.Info());
    EXPECT_EQ(k.loadError, l.ctx().LoadError);
  }
  Loader failing(Pe32());
  // Replaced after construction, since the constructor installs ReadFromImageBuffer. The
  // callback's own status must come back, with LoadError telling that a read failed.
  failing.ctx().ReadCallback = FailingRead;
  EXPECT_EQ(EFI_DEVICE_ERROR, failing.Info());
  EXPECT_EQ(LOAD_ERROR_READ, failing.ctx().LoadError);
}

// The TE header size, BaseOfCode - StrippedSize + 40, must be neither negative nor past 32 bits.
TEST(LoaderInfo, RefusesTeHeaderSizesThatDoNotFit) {
  Bytes good = ToTe(Pe32());
  // The first case gives -1: BaseOfCode is StrippedSize - 41, and adding 40 leaves one too few.
  // The second gives 0xFFFFFFF0 + 40 = 0x100000018, which cut to 32 bits would pass for a size of
  // 0x18.
  struct Case {
    uint16_t stripped;
    uint32_t baseOfCode;
  } cases[] = {{fwimage::U16At(good, 6), fwimage::U16At(good, 6) - 41u}, {0, 0xFFFFFFF0u}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.baseOfCode);
    Bytes te = good;
    fwimage::PutU16(te, 6, k.stripped);
    fwimage::PutU32(te, 12, k.baseOfCode);
    Loader l(te);
    EXPECT_EQ(EFI_UNSUPPORTED, l.Info());
    EXPECT_EQ(LOAD_ERROR_BAD_HEADER, l.ctx().LoadError);
  }
}

// The same image with its DOS stub removed: the PE signature at offset 0.
Bytes WithoutDosHeader(const Bytes& pe) {
  // Dropping the first o.pe bytes moves file offsets down by that much, while RVAs stay valid.
  // With o.pe at 0x80, a SizeOfHeaders of 0x200 becomes 0x180 and a raw pointer of 0x400 becomes
  // 0x380.
  PeOffsets o = Offsets(pe);
  Bytes out(pe.begin() + o.pe, pe.end());
  // Located afresh: without the MZ word, Offsets takes the PE header to be at 0.
  PeOffsets n = Offsets(out);
  fwimage::PutU32(out, n.SizeOfHeaders(), fwimage::U32At(out, n.SizeOfHeaders()) - (uint32_t)o.pe);
  for (unsigned i = 0; i < n.sections; i++) {
    // PointerToRawData lies 20 bytes into each 40-byte section header.
    size_t at = n.sectionTable + i * 40 + 20;
    fwimage::PutU32(out, at, fwimage::U32At(out, at) - (uint32_t)o.pe);
  }
  return out;
}

TEST(LoaderInfo, PeImageWithoutDosHeaderLoadsAndRuns) {
  Loader l(WithoutDosHeader(Pe32()));
  ASSERT_EQ(EFI_SUCCESS, l.Load());
  EXPECT_EQ(0u, l.ctx().HeaderOffset);
  ASSERT_EQ(EFI_SUCCESS, l.Relocate());
  // The result comes out right only if the section data was read through the lowered pointers and
  // then relocated.
  EXPECT_EQ(kEntryResult, l.CallEntry());
}

TEST(LoaderInfo, EveryOperationRefusesANullContext) {
  const ImageLoaderOps* ops = nullptr;
  // Asking for no operations at all still succeeds.
  EXPECT_EQ(EFI_SUCCESS, GetImageLoaderOps(nullptr, nullptr, nullptr));
  ASSERT_EQ(EFI_SUCCESS, GetImageLoaderOps(nullptr, &ops, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ops->ReadImageInfo(ops, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ops->LoadImageSections(ops, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ops->RelocateImage(ops, nullptr));
  // UnloadImage differs from the three above: it accepts a null context.
  EXPECT_EQ(EFI_SUCCESS, ops->UnloadImage(ops, nullptr));
}

TEST(LoaderInfo, RvaToAddressStopsAtImageSize) {
  ImageLoadContext c{};
  c.ImageAddress = 0x10000;
  c.ImageSize = 0x100;
  // The image covers 0x10000 to 0x100FF, so RVA 0xFF is the last one accepted and 0x100 the first
  // refused. No image exists behind these addresses; the test needs only the context's two
  // numbers.
  EXPECT_EQ(reinterpret_cast<VOID*>(0x100FF), RvaToAddress(&c, 0xFF));
  EXPECT_EQ(LOAD_ERROR_NONE, c.LoadError);
  EXPECT_EQ(nullptr, RvaToAddress(&c, 0x100));
  EXPECT_EQ(LOAD_ERROR_BAD_ADDRESS, c.LoadError);
}

}  // namespace
}  // namespace imgtest
