/*
 * Checks an entry's address range before touching it, then works on a copy of the volume header.
 */
#include "recovery/volume_header.h"

#include "core/hob_list.h"
#include "core/mem.h"

bool ReadVolumeHeader(const FlashLayoutEntry* Entry, EFI_FIRMWARE_VOLUME_HEADER* Header) {
  const UINT64 base = Entry->BaseAddress;
  // The range may end exactly at 4 GiB: a base of 0xFFF50000 with a size of 0xB0000 is accepted,
  // one byte more is not.
  if (Entry->Size < sizeof(EFI_FIRMWARE_VOLUME_HEADER) || base > 0xFFFFFFFFull ||
      base + Entry->Size > 0x100000000ull)
    return false;
  CopyMem(Header, HobAddress<VOID>(base), sizeof(*Header));
  return Header->Signature == EFI_FVH_SIGNATURE && Header->FvLength <= Entry->Size;
}

const EFI_GUID* VolumeExtName(const VOID* Base, const EFI_FIRMWARE_VOLUME_HEADER* Header) {
  if (Header->ExtHeaderOffset == 0 || Header->ExtHeaderOffset + sizeof(EFI_GUID) > Header->FvLength) return nullptr;
  return reinterpret_cast<const EFI_GUID*>(static_cast<const UINT8*>(Base) + Header->ExtHeaderOffset);
}
