#include "cmos/cmos_image.h"

#include "cmos/cmos_tables.h"
#include "core/hob_walk.h"
#include "core/mem.h"
#include "core/string_ops.h"

namespace cmos {

namespace {

// This platform's set of List, or null for a list of the caller's own.
const RegisterSet* PlatformSet(const UINT16* List, UINT16 Count) {
  if (List == CmosPreservedList && Count == CMOS_PRESERVED_COUNT) return &CmosPreservedSet;
  if (List == CmosReservedList && Count == CMOS_RESERVED_COUNT) return &CmosReservedSet;
  return nullptr;
}

// Position of Register in the reserved list (1-based), or 0.
UINT32 ReservedPosition(const CmosServices* This, UINT16 Register) {
  for (UINT16 i = 1; i < This->ReservedCount; ++i) {
    if (This->ReservedList[i] == Register) return i;
  }
  return 0;
}

}  // namespace

// Entry 0 is never matched; the rest in one repeated scan.
bool InList(const UINT16* List, UINT16 Count, UINT16 Register) {
  if (Count < 2) return false;
  return StringFindWord(List + 1, Count - 1u, Register) != Count - 1u;
}

// The short list first: the registers the services write themselves are reserved.
bool InEitherList(const CmosServices* This, UINT16 Register) {
  return InList(This->ReservedList, This->ReservedCount, Register) ||
         InList(This->PreservedList, This->PreservedCount, Register);
}

const RegisterSet& SetOf(const UINT16* List, UINT16 Count, RegisterSet* Scratch) {
  if (const RegisterSet* set = PlatformSet(List, Count)) return *set;
  ClearBytes(Scratch, sizeof *Scratch);
  Scratch->List = List;
  Scratch->Count = Count;
  AddToSet(Scratch, List, Count);
  return *Scratch;
}

UINT32 NextWithBit(const UINT32* Bits, bool Bit, UINT32 From, UINT32 To) {
  for (UINT32 r = From; r < To; r = (r | 31) + 1) {
    const UINT32 word = Bit ? Bits[r >> 5] : ~Bits[r >> 5];
    const UINT32 found = word >> (r & 31);
    if (found != 0) {
      const UINT32 at = r + (UINT32)__builtin_ctz(found);
      return at < To ? at : To;
    }
  }
  return To;
}

bool ImageEntry(const CmosServices* This, UINT16 Register, UINT32* Entry) {
  if (Register < This->FirstRegister || Register > This->LastRegister) return false;
  UINT32 position = ReservedPosition(This, Register);
  UINT32 entry;
  if (position != 0) {
    entry = This->DefaultCount + position - 1;
  } else {
    entry = 1;
    for (UINT16 r = This->FirstRegister; r < Register; ++r) {
      if (!InList(This->ReservedList, This->ReservedCount, r)) ++entry;
    }
    if (entry >= This->DefaultCount) return false;
  }
  if (entry >= CMOS_HOB_IMAGE_ROOM) return false;
  *Entry = entry;
  return true;
}

// The constant table lies in the image's data (in flash before memory), every copy in the HOB
// list; comparing with the constant's address would fail once the core runs from its copy in
// memory, since the record keeps the address the pre-memory core gave it.
bool HasWritableImage(const CmosServices* This) {
  VOID* list = nullptr;
  const EFI_PEI_SERVICES** ps = This->PeiServices;
  if (!ps || EfiError((*ps)->GetHobList(ps, &list)) || !list) return false;
  auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  // Held in 64 bits so that adding the image size cannot wrap on a 32-bit build. The whole image
  // must lie inside the list, not just its start.
  UINT64 table = (UINTN)This->DefaultTable;
  return table >= (UINTN)list && table + CMOS_HOB_IMAGE_ROOM * sizeof(UINT16) <= handoff->EfiFreeMemoryBottom;
}

namespace {

constexpr UINT8 kImageTag[8] = {'C', 'M', 'O', 'S', 'I', 'M', 'G', 0};
constexpr UINT32 kImageBytes = CMOS_HOB_IMAGE_ROOM * sizeof(UINT16);

}  // namespace

// The result points past the tag. DefaultTable is not changed here, so the caller has to store the
// new pointer itself.
UINT16* AllocateImage(CmosServices* This) {
  VOID* block = nullptr;
  if (EfiError(PoolAllocate(This->PeiServices, sizeof kImageTag + kImageBytes, &block)) || !block) return nullptr;
  CopyMem(block, const_cast<UINT8*>(kImageTag), sizeof kImageTag);
  auto* image = reinterpret_cast<UINT16*>(static_cast<UINT8*>(block) + sizeof kImageTag);
  // Copies the full room rather than DefaultCount entries, which takes the reserved registers'
  // entries along; the source table must be that long.
  CopyMem(image, This->DefaultTable, kImageBytes);
  return image;
}

void FindMovedImage(CmosServices* This) {
  if (HasWritableImage(This)) return;
  VOID* hob = nullptr;
  const EFI_PEI_SERVICES** ps = This->PeiServices;
  if (EfiError((*ps)->GetHobList(ps, &hob))) return;
  UINT16* found = nullptr;
  while (!EfiError(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob))) {
    auto* header = static_cast<EFI_HOB_GENERIC_HEADER*>(hob);
    UINT8* data = reinterpret_cast<UINT8*>(header) + sizeof(EFI_HOB_MEMORY_POOL);
    // Shorter blocks are passed over before the tag is compared, which keeps the comparison inside
    // the block.
    if (header->HobLength < sizeof(EFI_HOB_MEMORY_POOL) + sizeof kImageTag + kImageBytes) continue;
    if (CompareBytes(data, kImageTag, sizeof kImageTag) == 0) found = reinterpret_cast<UINT16*>(data + sizeof kImageTag);
  }
  // With no tagged block the pointer stays, as when the record still uses the constant table.
  if (found) This->DefaultTable = found;
}

}  // namespace cmos
