// The "HII" resource of a PE image: the package list a driver carries in its resource section.
#pragma once

#include "image/pe_view.h"

namespace pe {

// Address of the data of the "HII" resource in the loaded image, 0 when there is none or
// when the resource directory does not lead to a data entry inside the image.
UINT64 FindHiiResource(ImageLoadContext* Context, const EFI_IMAGE_DATA_DIRECTORY& Resources);

}  // namespace pe
