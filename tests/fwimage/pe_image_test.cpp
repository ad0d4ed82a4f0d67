#include "tools/fwimage/lib/pe_image.h"

#include <gtest/gtest.h>

#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/pe_load_check.h"

using namespace fwimage;

namespace {

TEST(TeConversion, KeepsEverythingAfterTheSectionTableAndFillsTheHeader) {
  for (bool dos : {true, false}) {
    Bytes pe = testpe::Make({.dosStub = dos});
    Bytes te = ConvertToTe(pe);
    size_t stripped = (dos ? 0x40 : 0) + 24 + 224;
    EXPECT_EQ(U16At(te, 0), 0x5A56);
    EXPECT_EQ(U16At(te, 2), 0x014C);
    EXPECT_EQ(te[4], 2);
    EXPECT_EQ(te[5], 11);
    EXPECT_EQ(U16At(te, 6), stripped);
    EXPECT_EQ(U32At(te, 8), testpe::kEntry);
    EXPECT_EQ(U32At(te, 12), testpe::kText);
    EXPECT_EQ(U64At(te, 16), 0x10000u);
    EXPECT_EQ(U32At(te, 24), testpe::kReloc);
    EXPECT_EQ(U32At(te, 28), 12u);
    ASSERT_EQ(te.size(), pe.size() - stripped + 40);
    EXPECT_TRUE(std::equal(te.begin() + 40, te.end(), pe.begin() + (long)stripped));
    auto info = ReadImageInfo(te);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->te);
    EXPECT_EQ(info->headerAddress, 0x10000u + stripped - 40);
    EXPECT_EQ(info->entryAddress, 0x10000u + testpe::kEntry);
  }
}

TEST(TeConversion, Pe32PlusKeepsThe64BitBase) {
  Bytes te = ConvertToTe(testpe::Make({.plus = true, .imageBase = 0x180000000ull}));
  EXPECT_EQ(U64At(te, 16), 0x180000000ull);
  EXPECT_EQ(U16At(te, 2), 0x8664);
}

TEST(TeConversion, RefusesTeAndGarbage) {
  Bytes te = ConvertToTe(testpe::Make());
  EXPECT_THROW(ConvertToTe(te), Error);
  EXPECT_THROW(ConvertToTe(Bytes(10, 0)), Error);
  Bytes pe = testpe::Make();
  PutU32(pe, 0x40, 0x12345678);  // PE signature gone
  EXPECT_THROW(ConvertToTe(pe), Error);
}

// The loader picks the optional header's form by machine, the tool by Magic: an image where
// they disagree is refused rather than rebased one way and relocated another at boot.
TEST(ImageInfo, MachineAndMagicMustAgree) {
  struct Case {
    bool plus;
    uint16_t machine, magic;
    bool refused;
  } cases[] = {
      {true, 0x8664, 0x10B, true},   // X64 with the PE32 Magic (found by fuzzing)
      {false, 0x014C, 0x20B, true},  // IA32 with the PE32+ Magic
      {true, 0x0200, 0x10B, true},   // IA64 with the PE32 Magic
      {false, 0x0EBC, 0x10B, false},  // EBC follows Magic
      {true, 0x8664, 0x20B, false},
  };
  for (const Case& c : cases) {
    testpe::Options o;
    o.plus = c.plus;
    Bytes pe = testpe::Make(o);
    PutU16(pe, 0x40 + 4, c.machine);
    PutU16(pe, 0x40 + 24, c.magic);
    if (c.refused) {
      EXPECT_THROW(RebaseImage(pe, 0xFFF00000), Error) << std::hex << c.machine << " " << c.magic;
      EXPECT_THROW(ConvertToTe(pe), Error) << std::hex << c.machine << " " << c.magic;
    } else {
      EXPECT_NO_THROW(RebaseImage(pe, 0xFFF00000)) << std::hex << c.machine << " " << c.magic;
    }
  }
}

TEST(Rebase, Pe32AppliesHighLowAndRewritesImageBase) {
  Bytes out = RebaseImage(testpe::Make(), 0xFFF00000);
  EXPECT_EQ(U32At(out, testpe::kAbs32), 0xFFF00000u + testpe::kEntry);
  EXPECT_EQ(U32At(out, 0x40 + 24 + 28), 0xFFF00000u);
  auto info = ReadImageInfo(out);
  EXPECT_EQ(info->entryAddress, 0xFFF00000u + testpe::kEntry);
}

// HIGH and LOW patch one 16-bit half each, as the firmware's loader does.
TEST(Rebase, Pe32AppliesHighAndLowHalves) {
  const uint64_t base = 0xFFF12000, adjust = base - 0x10000;
  for (uint16_t type : {1, 2}) {
    Bytes pe = testpe::Make({.extraRelocType = type});
    PutU16(pe, testpe::kText + 8, 0x1234);
    Bytes out = RebaseImage(pe, base);
    uint16_t half = (uint16_t)(type == 1 ? adjust >> 16 : adjust);
    EXPECT_EQ(U16At(out, testpe::kText + 8), (uint16_t)(0x1234 + half)) << type;
    EXPECT_EQ(U16At(out, testpe::kText + 10), 0u) << type;
    EXPECT_EQ(U32At(out, testpe::kAbs32), base + testpe::kEntry) << type;
  }
}

TEST(Rebase, Pe32PlusAppliesDir64) {
  Bytes out = RebaseImage(testpe::Make({.plus = true}), 0x100000000ull);
  EXPECT_EQ(U64At(out, testpe::kAbs64), 0x100000000ull + testpe::kEntry);
  EXPECT_EQ(U64At(out, 0x40 + 24 + 24), 0x100000000ull);
}

// The TE header sits StrippedSize - 40 bytes after where the PE image base falls, so code
// found at TE file offset y runs at header address + y and must see that address.
TEST(Rebase, TeRelocatesForTheAddressOfItsHeader) {
  Bytes te = ConvertToTe(testpe::Make());
  uint16_t stripped = U16At(te, 6);
  uint64_t header = 0xFFFE1000;
  Bytes out = RebaseImage(te, header);
  uint64_t base = header + 40 - stripped;
  EXPECT_EQ(U64At(out, 16), base);
  size_t absAt = testpe::kAbs32 - stripped + 40;
  EXPECT_EQ(U32At(out, absAt), base + testpe::kEntry);
  auto info = ReadImageInfo(out);
  EXPECT_EQ(info->headerAddress, header);
  // Rebasing again for the same place changes nothing.
  EXPECT_EQ(RebaseImage(out, header), out);
}

TEST(Rebase, RefusesWhatCannotRunInPlaceOrBeRelocated) {
  struct Case {
    const char* what;
    testpe::Options options;
    const char* message;
  } cases[] = {
      {"HIGHADJ relocation", {.extraRelocType = 4}, "type 4"},
      {"unknown relocation", {.extraRelocType = 7}, "type 7"},
      {"file offset != RVA", {.textFileOffset = 0x220}, "cannot run in place"},
      {"relocations stripped", {.relocsStripped = true}, "stripped"},
  };
  for (const auto& c : cases) {
    try {
      RebaseImage(testpe::Make(c.options), 0xFFF00000);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(Rebase, RefusesABlockThatRunsPastItsDirectory) {
  Bytes pe = testpe::Make();
  PutU32(pe, testpe::kReloc + 4, 0x400);
  EXPECT_THROW(RebaseImage(pe, 0xFFF00000), Error);
  PutU32(pe, testpe::kReloc + 4, 4);  // below its own header: would never advance
  EXPECT_THROW(RebaseImage(pe, 0xFFF00000), Error);
}

TEST(ImageInfo, TruncatedImagesAreRejectedWithAReason) {
  Bytes pe = testpe::Make();
  for (size_t len : {0u, 1u, 63u, 0x50u, 0x100u, 0x1A0u}) {
    std::string why;
    EXPECT_FALSE(ReadImageInfo(Bytes(pe.begin(), pe.begin() + (long)len), &why)) << len;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace

namespace {

// An image the way the firmware's loader leaves it in memory for `base`.
std::string LoadError(const Bytes& image, uint64_t base, LoadedImage* out) {
  return LoadWithFirmwareLoader(image, base, out);
}

}  // namespace

// Layouts real linkers produce: each made a TE image the loader refused; now each converts
// to one that loads, runs like its PE, or is refused with the reason.
TEST(TeConversion, WritesOnlyImagesTheFirmwareLoaderLoads) {
  struct Case {
    const char* what;
    testpe::Options options;
    const char* refusal;  // null: converts
  } cases[] = {
      {".reloc longer than its directory", {.relocVirtualSize = 0x1000}, nullptr},
      {"FileAlignment below SectionAlignment", {.sectionAlignment = 0x1000, .textRva = 0x1000, .relocRva = 0x2000}, nullptr},
      {"a section after .reloc", {.dataAfterReloc = true}, nullptr},
      {"a section after .reloc, no room in the headers",
       {.textFileOffset = 0x1C0, .textRva = 0x1C0, .relocRva = 0x200, .dataAfterReloc = true}, "no room"},
  };
  for (const auto& c : cases) {
    Bytes pe = testpe::Make(c.options);
    LoadedImage loaded;
    ASSERT_EQ(LoadError(pe, 0x800000, &loaded), "") << c.what;
    Bytes plain = ConvertToTeUnchecked(pe);
    EXPECT_NE(LoadError(plain, 0x800000, &loaded), "") << c.what << ": the plain TE form loads already";
    if (c.refusal) {
      try {
        ConvertToTe(pe);
        ADD_FAILURE() << c.what << ": converted";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.what << ": " << e.what();
      }
      continue;
    }
    Bytes te = ConvertToTe(pe);
    uint16_t stripped = U16At(te, 6);
    uint64_t header = 0x800000 + stripped - 40;  // where the TE header runs for a PE base of 0x800000
    ASSERT_EQ(LoadError(te, header, &loaded), "") << c.what;
    uint32_t text = c.options.textRva;
    EXPECT_EQ(loaded.entry, 0x800000u + text + 0x20) << c.what;
    EXPECT_EQ(U32At(loaded.memory, text - stripped + 40 + 4), 0x800000u + text + 0x20) << c.what;
    // Laid out to run in place: every section's data at its RVA.
    EXPECT_EQ(RebaseImage(te, header), RebaseImage(RebaseImage(te, header), header)) << c.what;
  }
}

// A PE whose headers point past its end names the field, for every cut of a real image.
TEST(TeConversion, HeaderFieldsPastTheEndAreNamed) {
  Bytes tiny(120, 0);
  PutU32(tiny, 0, 0x00004550);
  PutU16(tiny, 4, 0x014C);
  PutU16(tiny, 20, 0xE0);
  PutU16(tiny, 24, 0x10B);
  try {
    ConvertToTe(tiny);
    ADD_FAILURE() << "converted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("SizeOfOptionalHeader 0xE0 puts the section table at 0xF8, past the end of the 120-byte file"),
              std::string::npos) << e.what();
  }
  Bytes pe = testpe::Make();
  for (size_t len = 0; len < pe.size(); len++) {
    Bytes cut(pe.begin(), pe.begin() + (long)len);
    EXPECT_THROW(ConvertToTe(cut), Error) << len;
    EXPECT_THROW(RebaseImage(cut, 0xFFF00000), Error) << len;
  }
}

// The loader applies a block as long as it stays inside the image, even past its directory:
// rebasing must give the same bytes the loader gives, and refuse what the loader refuses.
TEST(Rebase, AgreesWithTheFirmwareLoaderOnRelocationBlocks) {
  const uint64_t base = 0xFFF10000;
  struct Case {
    const char* what;
    uint32_t blockSize;
    bool loads;
  } cases[] = {{"block as long as its directory", 12, true},
               {"block running 4 bytes past its directory", 16, true},
               {"block below its own header", 4, false},
               {"block past the image", 0x400, false}};
  for (const auto& c : cases) {
    Bytes pe = testpe::Make();
    PutU32(pe, testpe::kReloc + 4, c.blockSize);
    PutU16(pe, testpe::kReloc + 12, (uint16_t)(3 << 12 | 0x008));  // past the directory's 12 bytes
    PutU32(pe, testpe::kText + 8, 0x10000 + 0x100);
    LoadedImage loaded;
    bool loaderApplies = LoadWithFirmwareLoader(pe, base, &loaded).empty();
    EXPECT_EQ(loaderApplies, c.loads) << c.what;
    Bytes rebased;
    bool toolApplies = true;
    try {
      rebased = RebaseImage(pe, base);
    } catch (const Error&) {
      toolApplies = false;
    }
    ASSERT_EQ(toolApplies, loaderApplies) << c.what;
    if (!toolApplies) continue;
    EXPECT_TRUE(std::equal(rebased.begin() + testpe::kText, rebased.begin() + testpe::kText + 0x40,
                           loaded.memory.begin() + testpe::kText)) << c.what;
    uint32_t patched = c.blockSize > 12 ? base + 0x100 : 0x10000 + 0x100;
    EXPECT_EQ(U32At(rebased, testpe::kText + 8), patched) << c.what;
  }
}

// A block that runs past a PE directory's Size is still read whole by the loader (it starts
// inside the directory); the TE must carry every byte of it, whichever way its relocations
// are laid out, so that the TE applies exactly what the PE applies.
TEST(TeConversion, CarriesWholeRelocationBlocksPastTheDirectorysSize) {
  for (bool dataAfterReloc : {false, true})
    for (uint16_t second : {0, 3}) {
      std::string what = std::string(dataAfterReloc ? "relocations moved last" : "in place") +
                         (second ? ", HIGHLOW past the Size" : ", padding past the Size");
      Bytes pe = testpe::Make({.extraRelocType = second, .dataAfterReloc = dataAfterReloc, .relocDirSize = 10});
      PutU32(pe, testpe::kText + 8, 0x10000 + 0x100);
      LoadedImage fromPe;
      ASSERT_EQ(LoadWithFirmwareLoader(pe, 0x800000, &fromPe), "") << what;
      Bytes te;
      ASSERT_NO_THROW(te = ConvertToTe(pe)) << what;
      EXPECT_EQ(U32At(te, 28), 12u) << what << ": the TE directory covers the whole block";
      uint16_t stripped = U16At(te, 6);
      LoadedImage fromTe;
      ASSERT_EQ(LoadWithFirmwareLoader(te, 0x800000 + stripped - 40, &fromTe), "") << what;
      size_t text = testpe::kText - stripped + 40;
      EXPECT_EQ(U32At(fromTe.memory, text + 8), U32At(fromPe.memory, testpe::kText + 8)) << what;
      EXPECT_EQ(U32At(fromTe.memory, text + 4), 0x800000u + testpe::kEntry) << what;
    }
}

// The load check leaves bytes no section writes as a pattern, not zeros, so that a TE whose
// relocations read unwritten bytes is caught rather than read as padding.
TEST(LoadCheck, BytesNoSectionWritesAreAPattern) {
  Bytes pe = testpe::Make({.sectionAlignment = 0x1000, .textRva = 0x1000, .relocRva = 0x2000});
  LoadedImage loaded;
  ASSERT_EQ(LoadWithFirmwareLoader(pe, 0x800000, &loaded), "");
  EXPECT_EQ(loaded.memory[0x800], kUnwrittenByte);  // between the headers and .text
  EXPECT_EQ(loaded.memory[0x1000], pe[0x200]);      // .text itself
}

// te refuses what the firmware's loader refuses in the PE it is given, not only in the image
// it lays out again (which gets a new SizeOfImage when its relocations move last), in every
// layout te handles.
TEST(TeConversion, RefusesPesTheLoaderRefuses) {
  struct Layout {
    const char* what;
    testpe::Options options;
  } layouts[] = {{"flat", {}},
                 {"a section after .reloc", {.dataAfterReloc = true}},
                 {"FileAlignment below SectionAlignment", {.sectionAlignment = 0x1000, .textRva = 0x1000, .relocRva = 0x2000}}};
  struct Damage {
    const char* what;
    size_t field;  // in the optional header
    uint32_t value;  // 1: the RVA of .reloc (a section at SizeOfImage)
  } damages[] = {{"SizeOfImage 0", 56, 0},
                 {"SizeOfImage 0xFFFFFFFF", 56, 0xFFFFFFFF},
                 {"a section at SizeOfImage", 56, 1},
                 {"SizeOfHeaders below the section table", 60, 0x101},
                 {"SizeOfHeaders above SizeOfImage", 60, 0x7FFFF001}};
  for (const auto& l : layouts)
    for (const auto& d : damages) {
      Bytes pe = testpe::Make(l.options);
      PutU32(pe, 0x40 + 24 + d.field, d.value == 1 ? l.options.relocRva : d.value);
      LoadedImage loaded;
      ASSERT_NE(LoadWithFirmwareLoader(pe, 0x800000, &loaded), "") << l.what << ", " << d.what;
      EXPECT_THROW(ConvertToTe(pe), Error) << l.what << ", " << d.what << ": converted";
    }
}

// A section this far out would have the image laid out flat over 240 MiB: images are
// capped at the largest flash the tool builds.
TEST(TeConversion, RefusesImagesLargerThanAFlash) {
  Bytes pe = testpe::Make({.dataAfterReloc = true});
  PutU32(pe, 0x40 + 24 + 224 + 80 + 12, 0x0F000000);  // .data's RVA
  PutU32(pe, 0x40 + 24 + 56, 0x0F001000);
  try {
    ConvertToTe(pe);
    ADD_FAILURE() << "converted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("16 MiB"), std::string::npos) << e.what();
  }
}
