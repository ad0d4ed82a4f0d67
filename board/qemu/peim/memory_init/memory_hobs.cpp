#include "board/qemu/peim/memory_init/memory_hobs.h"

#include "core/processor.h"

namespace board {

namespace {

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
  if (eax < 0x80000008) return 36;
  ecx = 0;
  ReadCpuid(0x80000008, &eax, nullptr, &ecx, nullptr);
  return (UINT8)(eax & 0xFF);
}

}  // namespace

EFI_STATUS BuildMemoryResourceHobs(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map) {
  EFI_STATUS status = AddSystemMemory(PeiServices, 0, 0xA0000);
  if (status == EFI_SUCCESS) status = AddSystemMemory(PeiServices, 0x100000, Map.LowTop - 0x100000);
  if (status == EFI_SUCCESS) status = AddSystemMemory(PeiServices, 0x100000000ull, Map.HighSize);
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
