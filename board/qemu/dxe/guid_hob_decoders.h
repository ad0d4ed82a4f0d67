// Decoders of the data of known GUID HOBs; each reads only the Size bytes it is given.
#pragma once

#include "pi/base.h"

namespace dxe {

void DecodeMemoryTypes(const UINT8* Data, UINT32 Size);
void DecodeFlashLayout(const UINT8* Data, UINT32 Size);
void DecodeErrorStatusCode(const UINT8* Data, UINT32 Size);
void DecodeRecoveryCapsule(const UINT8* Data, UINT32 Size);
void DecodeShadowCallback(const UINT8* Data, UINT32 Size);
void DecodePmStatus(const UINT8* Data, UINT32 Size);
// Flags, checksum and managed range of the CMOS services.
void DecodeCmos(const UINT8* Data, UINT32 Size);
// Status value, choice and wake signals of a wake the board did not resume.
void DecodeS3Fallback(const UINT8* Data, UINT32 Size);

}  // namespace dxe
