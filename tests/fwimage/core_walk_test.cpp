// What fwimage builds, the core's file walker finds: volumes of both erase polarities, with
// an extended header, pad files, deleted and header-invalid files and the a priori file.
#include <gtest/gtest.h>

#include "core/file_walk.h"
#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

const EFI_GUID kPeimA = GuidOf("11111111-2222-3333-4444-555555555555");
const EFI_GUID kPeimB = GuidOf("11111111-2222-3333-4444-666666666666");
const EFI_GUID kData = GuidOf("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

// Builds a file with a pad section and a PE32 section, or with no data at all when its state is
// HeaderInvalid.
FileSpec Spec(const EFI_GUID& name, uint8_t type, uint8_t st = state::Valid) {
  FileSpec f;
  f.name = name;
  f.type = type;
  f.state = st;
  if (st != state::HeaderInvalid) f.data = SectionStream({AlignmentPadSection(), Pe32Section(testpe::Make())});
  return f;
}

TEST(CoreWalk, FindsWhatTheBuilderPlaced) {
  for (bool polarity : {true, false}) {
    VolumeSpec v;
    v.erasePolarity = polarity;
    v.fvName = kData;
    // Names repeat on purpose: kPeimA is first deleted and then valid, kData first header-invalid
    // and then valid. A walk that accepted a dead file would return the wrong offset.
    v.files = {{AprioriFile({kPeimB})},
               {Spec(kPeimA, EFI_FV_FILETYPE_PEIM, state::Deleted)},
               {Spec(kData, EFI_FV_FILETYPE_FREEFORM, state::HeaderInvalid)},
               {Spec(kPeimA, EFI_FV_FILETYPE_PEIM), 64, 32},
               {Spec(kData, EFI_FV_FILETYPE_FREEFORM)},
               {Spec(kPeimB, EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER)}};
    BuiltVolume built = BuildVolume(v);
    const auto* fv = (const EFI_FIRMWARE_VOLUME_HEADER*)built.bytes.data();
    const UINT8* base = built.bytes.data();

    std::vector<size_t> peims;
    // A null handle starts the walk at the first file, and each call continues from the handle the
    // last one returned.
    EFI_PEI_FILE_HANDLE file = nullptr, apriori = nullptr;
    while (WalkFiles(fv, nullptr, SEARCH_PEIMS, &file, &apriori) == EFI_SUCCESS) peims.push_back((const UINT8*)file - base);
    EXPECT_EQ(peims, (std::vector<size_t>{built.fileOffsets[3], built.fileOffsets[5]})) << polarity;
    // The a priori file comes back through its own output and is not among the PEIMs.
    EXPECT_EQ((const UINT8*)apriori - base, (long)built.fileOffsets[0]);

    file = nullptr;
    ASSERT_EQ(WalkFiles(fv, &kData, 0, &file, nullptr), EFI_SUCCESS);
    EXPECT_EQ((const UINT8*)file - base, (long)built.fileOffsets[4]);
    // The file starts 32 bytes before a 64-byte boundary, so the byte at offset 32 in it is
    // aligned.
    EXPECT_EQ((built.fileOffsets[3] + 32) % 64, 0u);

    size_t count = 0;
    for (file = nullptr; WalkFiles(fv, nullptr, EFI_FV_FILETYPE_ALL, &file, nullptr) == EFI_SUCCESS;) count++;
    // Two of the six listed files are dead, leaving four, and the pad file placed for alignment
    // makes five.
    EXPECT_EQ(count, 5u);  // a priori, pad, PEIM, freeform, combined
  }
}

}  // namespace
