#include "image/decompress.h"

#include "image/decompress_attempt.h"
#include "pi/section.h"

namespace {

// Assembled bytewise, so p needs no alignment: 10 01 00 00 in hex gives 0x110, or 272.
UINT32 ReadLe32(const UINT8* p) {
  return (UINT32)p[0] | ((UINT32)p[1] << 8) | ((UINT32)p[2] << 16) | ((UINT32)p[3] << 24);
}

}  // namespace

BOOLEAN GetDecompressRoutines(UINT8 CompressionType, DECOMPRESS_GET_INFO* GetInfo, DECOMPRESS_EXPAND* Expand) {
  if (CompressionType != EFI_STANDARD_COMPRESSION) return FALSE;
  if (GetInfo != nullptr) *GetInfo = GetCompressedInfo;
  if (Expand != nullptr) *Expand = ExpandCompressed;
  return TRUE;
}

// The work area a call needs: DECOMPRESS_SCRATCH_SIZE where pointers are 32 bits wide (the
// firmware), a few bytes more in 64-bit builds (the host tool), whose caller must not be told
// the firmware's figure and then have the decoder write past it.
constexpr UINT32 kScratchNeed = (UINT32)sizeof(DecompressScratch);

EFI_STATUS EFIAPI GetCompressedInfo(const VOID* Source, UINT32 SourceSize, UINT32* DestinationSize,
                                    UINT32* ScratchSize) {
  if (ScratchSize != nullptr) *ScratchSize = kScratchNeed;
  if (Source == nullptr || DestinationSize == nullptr || ScratchSize == nullptr) return EFI_INVALID_PARAMETER;
  if (SourceSize < 8) return EFI_INVALID_PARAMETER;
  *DestinationSize = ReadLe32(static_cast<const UINT8*>(Source) + 4);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ExpandCompressed(const VOID* Source, UINT32 SourceSize, VOID* Destination,
                                   UINT32 DestinationSize, VOID* Scratch, UINT32 ScratchSize) {
  if (Scratch == nullptr || ScratchSize < kScratchNeed || (reinterpret_cast<UINTN>(Scratch) & 3) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Source == nullptr || SourceSize < 8) return EFI_INVALID_PARAMETER;
  const UINT8* src = static_cast<const UINT8*>(Source);
  UINT32 compressed = ReadLe32(src);
  UINT32 uncompressed = ReadLe32(src + 4);
  if (uncompressed == 0) return EFI_SUCCESS;
  // Compared as SourceSize - 8 so that a compressed size near 2^32 cannot wrap the sum.
  if (compressed > SourceSize - 8 || DestinationSize != uncompressed || Destination == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DecompressScratch* s = static_cast<DecompressScratch*>(Scratch);
  UINT8* dst = static_cast<UINT8*>(Destination);
  return RunDecode(s, src + 8, compressed, dst, uncompressed) == 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}
