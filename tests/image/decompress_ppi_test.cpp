// The Decompress PPI over a live core record with permanent memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ppi_database.h"
#include "image/decompress.h"
#include "image/decompress_ppi.h"
#include "tests/support/core_fixture.h"
#include "tools/fwimage/lib/compress.h"

namespace {

using fwimage::Bytes;

class DecompressPpiTest : public coretest::CoreTest {
 protected:
  // Page allocation is refused until permanent memory is ready, so without this flag the expansion
  // tests would stop at EFI_NOT_AVAILABLE_YET.
  DecompressPpiTest() { P()->PermanentMemoryReady = 1; }

  // A compression section around Payload; the header's length field stays unused.
  static Bytes Section(UINT8 type, const Bytes& payload) {
    Bytes s(9, 0);
    fwimage::PutU24(s, 0, (uint32_t)(9 + payload.size()));
    s[3] = EFI_SECTION_COMPRESSION;
    // A deliberately wrong uncompressed length: a size of 8192 or 0 coming back proves that the
    // result was taken from the compressed stream's own header.
    fwimage::PutU32(s, 4, 0xDEADBEEF);
    s[8] = type;
    fwimage::Append(s, payload);
    return s;
  }
  // The result points into the caller's bytes, so the vector must outlive it and must not be
  // resized meanwhile.
  static const EFI_COMPRESSION_SECTION* AsSection(const Bytes& b) {
    return reinterpret_cast<const EFI_COMPRESSION_SECTION*>(b.data());
  }
  UINT64 FreeTop() { return Core().Handoff()->EfiFreeMemoryTop; }
  UINT64 FreeBottom() { return Core().Handoff()->EfiFreeMemoryBottom; }
};

TEST_F(DecompressPpiTest, TypeZeroReturnsTheSectionBytesWithoutAllocating) {
  Bytes sec = Section(EFI_NOT_COMPRESSED, {1, 2, 3, 4, 5});
  UINT64 top = FreeTop(), bottom = FreeBottom();
  VOID* out = nullptr;
  UINTN size = 0;
  ASSERT_EQ(Decompress(nullptr, AsSection(sec), &out, &size), EFI_SUCCESS);
  // The output is the input section itself just past its 9-byte header, so it stays valid only as
  // long as the section does.
  EXPECT_EQ(out, sec.data() + 9);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(FreeTop(), top);
  EXPECT_EQ(FreeBottom(), bottom);
}

TEST_F(DecompressPpiTest, TypeOneExpandsIntoFreshPagesWithOneToSpare) {
  Bytes data(8192);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (UINT8)(i * i >> 5);
  Bytes sec = Section(EFI_STANDARD_COMPRESSION, fwimage::Compress(data));
  // Pages are handed out downwards from a page boundary, so the starting top is rounded down
  // before whole pages are subtracted.
  UINT64 top = FreeTop() & ~0xFFFull;
  VOID* out = nullptr;
  UINTN size = 0;
  ASSERT_EQ(Decompress(nullptr, AsSection(sec), &out, &size), EFI_SUCCESS);
  ASSERT_EQ(size, data.size());
  EXPECT_EQ(std::memcmp(out, data.data(), size), 0);
  EXPECT_EQ(FreeTop(), top - 3 * 4096) << "8192 bytes take 8192 / 4096 + 1 pages";
  EXPECT_EQ((UINT64)(UINTN)out, FreeTop());
}

TEST_F(DecompressPpiTest, EmptyStreamStillTakesOnePage) {
  Bytes sec = Section(EFI_STANDARD_COMPRESSION, fwimage::Compress({}));
  UINT64 top = FreeTop() & ~0xFFFull;
  VOID* out = nullptr;
  // Starts at a non-zero value so that the zero checked below must have been written by the call.
  UINTN size = 99;
  ASSERT_EQ(Decompress(nullptr, AsSection(sec), &out, &size), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(FreeTop(), top - 4096);
}

TEST_F(DecompressPpiTest, Failures) {
  Bytes good = Section(EFI_STANDARD_COMPRESSION, fwimage::Compress(Bytes(100, 7)));
  VOID* out = nullptr;
  UINTN size = 0;
  EXPECT_EQ(Decompress(nullptr, AsSection(good), nullptr, &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Decompress(nullptr, AsSection(good), &out, nullptr), EFI_INVALID_PARAMETER);
  Bytes other = Section(2, {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Decompress(nullptr, AsSection(other), &out, &size), EFI_UNSUPPORTED);
  // Three bytes cannot hold the stream's 8-byte header of compressed and original size.
  Bytes shortStream = Section(EFI_STANDARD_COMPRESSION, {1, 2, 3});
  EXPECT_EQ(Decompress(nullptr, AsSection(shortStream), &out, &size), EFI_INVALID_PARAMETER);
  Bytes shortSection = Section(EFI_NOT_COMPRESSED, {});
  fwimage::PutU24(shortSection, 0, 8);  // smaller than its own header
  EXPECT_EQ(Decompress(nullptr, AsSection(shortSection), &out, &size), EFI_INVALID_PARAMETER);
  // The header is consistent, with 4 compressed bytes present and 50 promised, so the error has to
  // come from decoding the data itself.
  Bytes bad = Section(EFI_STANDARD_COMPRESSION, {4, 0, 0, 0, 50, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Decompress(nullptr, AsSection(bad), &out, &size), EFI_INVALID_PARAMETER);
}

TEST_F(DecompressPpiTest, TooLittleFreeMemoryForTheWorkArea) {
  Bytes sec = Section(EFI_STANDARD_COMPRESSION, fwimage::Compress(Bytes(100, 7)));
  EFI_HOB_HANDOFF_INFO_TABLE* h = Core().Handoff();
  // Room for the page and its allocation HOB, then 8-12 KiB: less than the work area.
  h->EfiFreeMemoryTop = ((h->EfiFreeMemoryBottom + 48 + 4096 + 4095) & ~0xFFFull) + 8192;
  VOID* out = nullptr;
  UINTN size = 0;
  // With the free bottom at 0x10000 the top becomes 0x14000. The output page lowers it to 0x13000
  // and the 48-byte HOB raises the bottom to 0x10030, leaving 0x2FD0 bytes. The page allocation
  // thus succeeds and the work area is what fails.
  EXPECT_EQ(Decompress(nullptr, AsSection(sec), &out, &size), EFI_OUT_OF_RESOURCES);
}

TEST_F(DecompressPpiTest, PageAllocationFailureIsReturned) {
  // Undoes the fixture constructor's setting. The error code differs from the one for a missing
  // work area, which shows that the allocator's own status is passed on.
  P()->PermanentMemoryReady = 0;
  Bytes sec = Section(EFI_STANDARD_COMPRESSION, fwimage::Compress(Bytes(100, 7)));
  VOID* out = nullptr;
  UINTN size = 0;
  EXPECT_EQ(Decompress(nullptr, AsSection(sec), &out, &size), EFI_NOT_AVAILABLE_YET);
}

TEST_F(DecompressPpiTest, InstallerPublishesThePpi) {
  ASSERT_EQ(InstallDecompressPpi(nullptr, PS()), EFI_SUCCESS);
  const auto* ppi = static_cast<const EFI_PEI_DECOMPRESS_PPI*>(FindPpi(PS(), &gEfiPeiDecompressPpiGuid));
  // Stops the test here if the lookup found nothing, since the next check dereferences the
  // pointer.
  ASSERT_NE(ppi, nullptr);
  EXPECT_EQ(ppi->Decompress, &Decompress);
}

}  // namespace
