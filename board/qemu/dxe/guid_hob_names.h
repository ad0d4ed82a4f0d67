// The GUID HOBs the stand-in knows by name. To teach it another, add a row to
// kGuidHobNames (guid_hob_names.cpp) and, to decode its data, a decoder (guid_hob_decoders.h).
#pragma once

#include "pi/guid.h"

namespace dxe {

// Prints the data of a GUID HOB (Size bytes after its name) on the current line.
typedef void (*GuidHobDecoder)(const UINT8* Data, UINT32 Size);

struct GuidHobName {
  EFI_GUID Name;
  const char* Text;
  GuidHobDecoder Decode;  // null: the name and the data size only
};

bool SameGuid(const EFI_GUID& A, const EFI_GUID& B);

// The row naming Guid, or null.
const GuidHobName* FindGuidHobName(const EFI_GUID& Guid);

}  // namespace dxe
