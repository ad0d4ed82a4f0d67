/*
 * Turns the planned memory map into resource descriptor HOBs and adds the HOB that gives the
 * processor's address widths. Each RAM range is clipped once against the space below the legacy
 * window and once against the space above it, so a range that spans the window yields two
 * descriptors. The first failure stops the work, and HOBs already created stay in the list.
 */
#include "board/qemu/peim/memory_init/memory_hobs.h"

#include "core/processor.h"

namespace board {

namespace {

// VGA memory and the legacy ROM window: never RAM to the later phases, whatever the machine lists.
constexpr UINT64 kLegacyHoleStart = 0xA0000;
constexpr UINT64 kLegacyHoleEnd = 0x100000;

// The cacheability bits tell which memory types the range supports; they do not set one.
constexpr EFI_RESOURCE_ATTRIBUTE_TYPE kRamAttributes =
    EFI_RESOURCE_ATTRIBUTE_PRESENT | EFI_RESOURCE_ATTRIBUTE_INITIALIZED | EFI_RESOURCE_ATTRIBUTE_TESTED |
    EFI_RESOURCE_ATTRIBUTE_UNCACHEABLE | EFI_RESOURCE_ATTRIBUTE_WRITE_COMBINEABLE |
    EFI_RESOURCE_ATTRIBUTE_WRITE_THROUGH_CACHEABLE | EFI_RESOURCE_ATTRIBUTE_WRITE_BACK_CACHEABLE;

EFI_STATUS AddSystemMemory(const EFI_PEI_SERVICES** PeiServices, UINT64 Start, UINT64 Length) {
  if (Length == 0) return EFI_SUCCESS;
  VOID* hob = nullptr;
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_RESOURCE_DESCRIPTOR,
                                                sizeof(EFI_HOB_RESOURCE_DESCRIPTOR), &hob);
  if (status != EFI_SUCCESS) return status;
  auto* r = static_cast<EFI_HOB_RESOURCE_DESCRIPTOR*>(hob);
  r->Owner = EFI_GUID{};
  r->ResourceType = EFI_RESOURCE_SYSTEM_MEMORY;
  r->ResourceAttribute = kRamAttributes;
  r->PhysicalStart = Start;
  r->ResourceLength = Length;
  return EFI_SUCCESS;
}

UINT8 PhysicalAddressBits() {
  UINT32 eax = 0, ecx = 0;
  ReadCpuid(0x80000000, &eax, nullptr, &ecx, nullptr);
  // The first call returns the highest extended leaf, which must reach 0x80000008 before that leaf
  // may be read.
  if (eax < 0x80000008) return 36;
  ecx = 0;
  ReadCpuid(0x80000008, &eax, nullptr, &ecx, nullptr);
  return (UINT8)(eax & 0xFF);
}

// The part of [Start, End) that lies in [From, To), as memory.
EFI_STATUS AddClipped(const EFI_PEI_SERVICES** PeiServices, UINT64 Start, UINT64 End, UINT64 From, UINT64 To) {
  UINT64 s = Start > From ? Start : From;
  UINT64 e = End < To ? End : To;
  // Testing s < e first keeps the length from wrapping when the two do not overlap. For RAM from 0
  // to 0x80000000, the upper clip gives start 0x100000 and length 0x7FF00000.
  return s < e ? AddSystemMemory(PeiServices, s, e - s) : EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildMemoryResourceHobs(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map) {
  EFI_STATUS status = EFI_SUCCESS;
  for (UINT32 i = 0; i < Map.RangeCount && status == EFI_SUCCESS; ++i) {
    // The sum cannot wrap for ranges from ParseE820, which drops entries whose end would overflow.
    UINT64 start = Map.Ranges[i].Base, end = start + Map.Ranges[i].Length;
    status = AddClipped(PeiServices, start, end, 0, kLegacyHoleStart);
    if (status == EFI_SUCCESS) status = AddClipped(PeiServices, start, end, kLegacyHoleEnd, ~0ull);
  }
  return status;
}

EFI_STATUS BuildCpuHob(const EFI_PEI_SERVICES** PeiServices) {
  VOID* hob = nullptr;
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_CPU, sizeof(EFI_HOB_CPU), &hob);
  if (status != EFI_SUCCESS) return status;
  auto* cpu = static_cast<EFI_HOB_CPU*>(hob);
  cpu->SizeOfMemorySpace = PhysicalAddressBits();
  cpu->SizeOfIoSpace = 16;
  for (UINT8& b : cpu->Reserved) b = 0;
  return EFI_SUCCESS;
}

}  // namespace board
