// Section search over files built by the image library: plain streams, the 4-byte steps,
// compression and GUID-defined encapsulations opened through test PPIs, the answer from
// inside an encapsulation being final, the nesting bound, and damaged sizes.
#include <gtest/gtest.h>

#include "core/ppi_database.h"
#include "core/section_search.h"
#include "pi/ppi/decompress.h"
#include "pi/ppi/guided_section_extraction.h"
#include "tests/core/guard_page.h"
#include "tests/support/core_fixture.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/section.h"

using coretest::TestGuid;
using namespace fwimage;

namespace {

int decompressCalls = 0;
int extractCalls = 0;

// Type-0 compression stores the inner stream as is, right after the 9-byte header.
EFI_STATUS EFIAPI StoredDecompress(const EFI_PEI_DECOMPRESS_PPI*, const EFI_COMPRESSION_SECTION* Section,
                                   VOID** Output, UINTN* OutputSize) {
  decompressCalls++;
  *Output = (uint8_t*)Section + sizeof(EFI_COMPRESSION_SECTION);
  *OutputSize = SectionSize(&Section->CommonHeader) - sizeof(EFI_COMPRESSION_SECTION);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InPlaceExtract(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*, const VOID* Section, VOID** Output,
                                 UINT32* OutputSize, UINT32* Authentication) {
  extractCalls++;
  const auto* s = static_cast<const EFI_GUID_DEFINED_SECTION*>(Section);
  *Output = (uint8_t*)Section + s->DataOffset;
  *OutputSize = SectionSize(&s->CommonHeader) - s->DataOffset;
  *Authentication = 0x55;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RefusingExtract(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*, const VOID*, VOID**, UINT32*,
                                  UINT32*) {
  extractCalls++;
  return EFI_UNSUPPORTED;
}

const EFI_PEI_DECOMPRESS_PPI decompressor = {StoredDecompress};
const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI extractor = {InPlaceExtract};
const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI refuser = {RefusingExtract};
const EFI_GUID kOpens = TestGuid(0xE1);
const EFI_GUID kRefuses = TestGuid(0xE2);
const EFI_GUID kNobody = TestGuid(0xE3);

class SectionSearchTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    decompressCalls = extractCalls = 0;
    static const EFI_PEI_PPI_DESCRIPTOR guided[] = {
        {EFI_PEI_PPI_DESCRIPTOR_PPI, &kOpens, (VOID*)&extractor},
        {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &kRefuses, (VOID*)&refuser}};
    ASSERT_EQ(InstallPpi(PS(), guided), EFI_SUCCESS);
  }
  void InstallDecompress() {
    static const EFI_PEI_PPI_DESCRIPTOR d = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                             &gEfiPeiDecompressPpiGuid, (VOID*)&decompressor};
    ASSERT_EQ(InstallPpi(PS(), &d), EFI_SUCCESS);
  }
  // A file holding `stream`, ending flush against an inaccessible page.
  void Use(const Bytes& stream, std::optional<uint32_t> sizeField = {}) {
    FileSpec spec;
    spec.name = TestGuid(0xF1);
    spec.type = EFI_FV_FILETYPE_PEIM;
    spec.data = stream;
    spec.sizeField = sizeField;
    file = std::make_unique<GuardedBytes>(BuildFile(spec, true));
  }
  // Offset of the found data from the file's start, or -1.
  long Find(uint8_t type) {
    VOID* data = (VOID*)1;
    EFI_STATUS s = (*PS())->FfsFindSectionData(PS(), type, file->data(), &data);
    if (s != EFI_SUCCESS) {
      EXPECT_EQ(s, EFI_NOT_FOUND);
      EXPECT_EQ(data, nullptr);
      return -1;
    }
    return (long)((uint8_t*)data - file->data());
  }
  std::unique_ptr<GuardedBytes> file;
};

const Bytes kData = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5};

TEST_F(SectionSearchTest, FindsTheFirstSectionOfATypeAndStepsByFour) {
  // A 5-byte section is followed by its 3 bytes of padding: the next one is 8 bytes on.
  Use(SectionStream({Section(EFI_SECTION_USER_INTERFACE, {0x41}), RawSection(kData), RawSection({0x99})}));
  EXPECT_EQ(Find(EFI_SECTION_USER_INTERFACE), 24 + 4);
  EXPECT_EQ(Find(EFI_SECTION_RAW), 24 + 8 + 4);
  EXPECT_EQ(file->data()[24 + 8 + 4], 0xD0);
  EXPECT_EQ(Find(EFI_SECTION_PE32), -1);
}

TEST_F(SectionSearchTest, CompressionOpensOnlyOnceItsPpiExists) {
  const Bytes inner = SectionStream({Pe32Section(kData)});
  Use(SectionStream({CompressionSection(inner), RawSection(kData)}));
  // Before the Decompress PPI: stepped over like any other section.
  EXPECT_EQ(Find(EFI_SECTION_PE32), -1);
  EXPECT_EQ(Find(EFI_SECTION_RAW), 24 + 20 + 4);  // the 19-byte encapsulation padded to 20
  InstallDecompress();
  EXPECT_EQ(Find(EFI_SECTION_PE32), 24 + 9 + 4);
  // Opened, the encapsulation's content is the whole answer: the raw section after it in
  // the outer stream is not looked at.
  EXPECT_EQ(Find(EFI_SECTION_RAW), -1);
  // Asking for the encapsulation itself returns it without opening it.
  decompressCalls = 0;
  EXPECT_EQ(Find(EFI_SECTION_COMPRESSION), 24 + 4);
  EXPECT_EQ(decompressCalls, 0);
}

TEST_F(SectionSearchTest, GuidDefinedSectionsOpenThroughThePpiNamedByTheirGuid) {
  const Bytes inner = SectionStream({TeSection(kData)});
  for (const EFI_GUID* g : {&kOpens, &kRefuses, &kNobody}) {
    Use(SectionStream({GuidDefinedSection(*g, inner), RawSection(kData)}));
    extractCalls = 0;
    const long te = Find(EFI_SECTION_TE), raw = Find(EFI_SECTION_RAW);
    if (g == &kOpens) {
      EXPECT_EQ(te, 24 + 24 + 4);
      EXPECT_EQ(raw, -1);
      EXPECT_EQ(extractCalls, 2);
    } else {
      // A PPI that fails, or none at all: the section is stepped over.
      EXPECT_EQ(te, -1);
      EXPECT_EQ(raw, 24 + 36 + 4);
      EXPECT_EQ(extractCalls, g == &kRefuses ? 2 : 0);
    }
    EXPECT_EQ(Find(EFI_SECTION_GUID_DEFINED), 24 + 4);
  }
}

Bytes Nest(int levels, const Bytes& core) {
  Bytes stream = core;
  for (int i = 0; i < levels; i++) stream = GuidDefinedSection(kOpens, stream);
  return stream;
}

// Each level costs a stack frame: 16 levels open, a 17th is stepped over unopened.
TEST_F(SectionSearchTest, EncapsulationsOpenAtMostSixteenLevelsDeep) {
  const Bytes raw = RawSection(kData);
  Use(Nest(16, raw));
  EXPECT_EQ(Find(EFI_SECTION_RAW), 24 + 16 * 24 + 4);
  EXPECT_EQ(extractCalls, 16);
  extractCalls = 0;
  Use(Nest(17, raw));
  EXPECT_EQ(Find(EFI_SECTION_RAW), -1);
  EXPECT_EQ(extractCalls, 16);
  // A section after the unopened 17th level, in the 16th level's stream, is still found.
  extractCalls = 0;
  Use(Nest(16, SectionStream({GuidDefinedSection(kOpens, raw), RawSection({0x77})})));
  EXPECT_EQ(Find(EFI_SECTION_RAW), 24 + 16 * 24 + 36 + 4);
  EXPECT_EQ(extractCalls, 16);
}

TEST_F(SectionSearchTest, SizesThatCannotAdvanceOrRunPastTheStreamEndTheSearch) {
  const Bytes raw = RawSection(kData);
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"size 0", SectionStream({SectionWithSize(EFI_SECTION_USER_INTERFACE, 0, {1, 2, 3, 4}), raw})},
      {"size below the header", SectionStream({SectionWithSize(EFI_SECTION_USER_INTERFACE, 3, {1, 2, 3, 4}), raw})},
      {"size past the stream", SectionStream({SectionWithSize(EFI_SECTION_USER_INTERFACE, 0x1000, {1, 2, 3, 4}), raw})},
      {"raw section past the stream", SectionWithSize(EFI_SECTION_RAW, 0x1000, kData)},
      {"stream ends inside a header", SectionStream({Section(EFI_SECTION_USER_INTERFACE, {1, 2, 3, 4}), {0x19, 0}})},
  };
  for (const Case& c : cases) {
    Use(c.stream);
    EXPECT_EQ(Find(EFI_SECTION_RAW), -1) << c.what;
  }
  // An encapsulation too small to hold its own header is not handed to a PPI: here a
  // compression header cut short, and a GUID-defined one that ends right after its GUID,
  // before DataOffset and Attributes.
  InstallDecompress();
  Use(SectionStream({Section(EFI_SECTION_COMPRESSION, {0, 0}), Section(EFI_SECTION_GUID_DEFINED, {1, 2, 3}),
                     Section(EFI_SECTION_GUID_DEFINED, GuidBytes(kOpens)), raw}));
  EXPECT_EQ(Find(EFI_SECTION_RAW), 24 + 8 + 8 + 20 + 4);
  EXPECT_EQ(decompressCalls + extractCalls, 0);
}

TEST_F(SectionSearchTest, TheFileSizeBoundsTheStream) {
  const Bytes stream = SectionStream({Section(EFI_SECTION_USER_INTERFACE, {1, 2, 3, 4}), RawSection(kData)});
  Use(stream, 24 + 8);  // the file ends before its raw section
  EXPECT_EQ(Find(EFI_SECTION_RAW), -1);
  EXPECT_EQ(Find(EFI_SECTION_USER_INTERFACE), 24 + 4);
  for (uint32_t size : {0u, 10u, 24u}) {
    Use(stream, size);
    EXPECT_EQ(Find(EFI_SECTION_USER_INTERFACE), -1) << size;
  }
  VOID* data = nullptr;
  EXPECT_EQ((*PS())->FfsFindSectionData(PS(), EFI_SECTION_RAW, nullptr, &data), EFI_INVALID_PARAMETER);
}

}  // namespace
