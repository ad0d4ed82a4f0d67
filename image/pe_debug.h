// The debug directory of PE and TE images: the CodeView entry that ReadImageInfo records and
// the CodeView record that LoadImageSections places in the loaded image.
#pragma once

#include "image/pe_view.h"

namespace pe {

// Sets DebugEntryRva from the first CodeView entry of the debug directory; for a PE image
// whose CodeView data is in the file but in no section, adds its size to ImageSize.
// EFI_SUCCESS, or a read failure (LoadError 1).
EFI_STATUS FindPeCodeView(ImageLoadContext* Context, const PeHeader& Header);
EFI_STATUS FindTeCodeView(ImageLoadContext* Context, const EFI_TE_IMAGE_HEADER& Header);

// Sets CodeViewRecord and PdbName for the loaded image; unmapped CodeView data is read to
// the end of the last section (LastSection, null when there is none) and its entry updated.
// EFI_SUCCESS, or EFI_LOAD_ERROR (LoadError 1) when the record cannot be placed or read.
EFI_STATUS PlaceCodeView(ImageLoadContext* Context, UINT16 StrippedSize, const EFI_IMAGE_SECTION_HEADER* LastSection);

}  // namespace pe
