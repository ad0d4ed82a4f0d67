// The HOB list grows upward from the bottom of the free range, one bump at a time.
#include "core/hob_list.h"

#include "core/private_data.h"

namespace {

void WriteEndHob(UINT64 At) {
  auto* end = HobAddress<EFI_HOB_GENERIC_HEADER>(At);
  end->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  end->HobLength = sizeof(EFI_HOB_GENERIC_HEADER);
  end->Reserved = 0;
}

}  // namespace

// With Base 0x100000 the 56-byte table puts the end HOB at 0x100038 and the bottom of free memory
// at 0x100040. Size must leave room for both HOBs, 64 bytes in all.
EFI_STATUS WriteHandoffTable(EFI_BOOT_MODE BootMode, UINT64 Base, UINT64 Size) {
  auto* handoff = HobAddress<EFI_HOB_HANDOFF_INFO_TABLE>(Base);
  handoff->Header.HobType = EFI_HOB_TYPE_HANDOFF;
  handoff->Header.HobLength = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  handoff->Header.Reserved = 0;
  handoff->Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  handoff->BootMode = BootMode;
  handoff->EfiMemoryTop = Base + Size;
  handoff->EfiMemoryBottom = Base;
  handoff->EfiFreeMemoryTop = Base + Size;
  handoff->EfiEndOfHobList = Base + sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  handoff->EfiFreeMemoryBottom = handoff->EfiEndOfHobList + sizeof(EFI_HOB_GENERIC_HEADER);
  WriteEndHob(handoff->EfiEndOfHobList);
  return EFI_SUCCESS;
}

UINT64 FreeMemoryBytes(const EFI_HOB_HANDOFF_INFO_TABLE* Handoff) {
  // Without this test the unsigned difference would wrap to a huge amount of free memory.
  if (Handoff->EfiFreeMemoryTop < Handoff->EfiFreeMemoryBottom) {
    return 0;
  }
  return Handoff->EfiFreeMemoryTop - Handoff->EfiFreeMemoryBottom;
}

EFI_STATUS EFIAPI GetHobList(const EFI_PEI_SERVICES** PeiServices, VOID** HobList) {
  *HobList = PrivateFromServices(PeiServices)->HandoffHob;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CreateHob(const EFI_PEI_SERVICES** PeiServices, UINT16 Type, UINT16 Length, VOID** Hob) {
  EFI_HOB_HANDOFF_INFO_TABLE* handoff = PrivateFromServices(PeiServices)->HandoffHob;
  *Hob = handoff;
  // 16-bit rounding: lengths above HOB_MAX_LENGTH wrap to 0, as does 0 itself; a HOB of
  // length 0 would stop every walk of the list, so both are refused.
  const UINT16 rounded = (UINT16)((UINT16)(Length + 7u) & (UINT16)~7u);
  // Only the rounded length is needed: the end HOB already has its 8 bytes below free memory and
  // merely moves up. A refusal leaves the list unchanged, with *Hob pointing at the hand-off
  // table.
  if (rounded == 0 || FreeMemoryBytes(handoff) < rounded) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The new HOB overwrites the old end HOB. With the end at 0x100038, a Length of 20 is rounded to
  // 24, the end HOB moves to 0x100050 and free memory starts at 0x100058.
  auto* hob = HobAddress<EFI_HOB_GENERIC_HEADER>(handoff->EfiEndOfHobList);
  hob->HobType = Type;
  hob->HobLength = rounded;
  hob->Reserved = 0;
  *Hob = hob;
  handoff->EfiEndOfHobList += rounded;
  WriteEndHob(handoff->EfiEndOfHobList);
  handoff->EfiFreeMemoryBottom = handoff->EfiEndOfHobList + sizeof(EFI_HOB_GENERIC_HEADER);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AllocatePool(const EFI_PEI_SERVICES** PeiServices, UINTN Size, VOID** Buffer) {
  *Buffer = nullptr;
  // Tested at full width, before the sum is cut to 16 bits: a Size of 0x10000 would otherwise
  // become a length of 8 and succeed with no room behind the buffer.
  if (Size > POOL_MAX_SIZE) {
    return EFI_OUT_OF_RESOURCES;
  }
  VOID* hob = nullptr;
  const UINT16 length = (UINT16)(Size + sizeof(EFI_HOB_MEMORY_POOL));
  EFI_STATUS status = CreateHob(PeiServices, EFI_HOB_TYPE_MEMORY_POOL, length, &hob);
  if (EfiError(status)) {
    return status;
  }
  *Buffer = static_cast<UINT8*>(hob) + sizeof(EFI_HOB_MEMORY_POOL);
  return EFI_SUCCESS;
}

// Only describes the range; apart from the HOB itself, nothing is taken from free memory.
// CreateHob leaves the body as it was, so every field is written here, including the reserved
// bytes and an absent name.
EFI_STATUS RecordAllocation(const EFI_PEI_SERVICES** PeiServices, UINT64 Base, UINT64 Length,
                            const EFI_GUID* Name, EFI_MEMORY_TYPE MemoryType) {
  VOID* raw = nullptr;
  EFI_STATUS status =
      CreateHob(PeiServices, EFI_HOB_TYPE_MEMORY_ALLOCATION, sizeof(EFI_HOB_MEMORY_ALLOCATION), &raw);
  if (EfiError(status)) {
    return status;
  }
  EFI_HOB_MEMORY_ALLOCATION_HEADER* alloc = &static_cast<EFI_HOB_MEMORY_ALLOCATION*>(raw)->AllocDescriptor;
  if (Name != nullptr) {
    alloc->Name = *Name;
  } else {
    (*PeiServices)->SetMem(&alloc->Name, sizeof(alloc->Name), 0);
  }
  alloc->MemoryBaseAddress = Base;
  alloc->MemoryLength = Length;
  alloc->MemoryType = MemoryType;
  (*PeiServices)->SetMem(alloc->Reserved, sizeof(alloc->Reserved), 0);
  return EFI_SUCCESS;
}

EFI_STATUS RecordStack(const EFI_PEI_SERVICES** PeiServices, UINT64 Base, UINT64 Length) {
  return RecordAllocation(PeiServices, Base, Length, &gEfiHobMemoryAllocStackGuid, EfiLoaderData);
}
