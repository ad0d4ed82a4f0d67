#include "board/qemu/dxe/handoff_hob_checks.h"

#include "board/qemu/dxe/guid_hob_names.h"
#include "board/qemu/dxe/handoff_verdict.h"
#include "core/hob_range.h"
#include "pi/dxe_handoff.h"
#include "pi/firmware_volume.h"
#include "pi/flash_layout.h"
#include "pi/hob.h"

namespace dxe {

namespace {

constexpr UINT32 kVolumeSignature = 0x4856465F;  // "_FVH"
constexpr UINT32 kEndOfMemoryTypes = 14;         // EfiMaxMemoryType

UINT32 Load32(const UINT8* p) { return p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24; }

// Live GUID HOBs named Name: how many, and the first.
UINT32 CountGuidHobs(const VOID* HobList, const EFI_GUID& Name, const EFI_HOB_GUID_TYPE** First) {
  const HobRange range = HobRangeOf(HobList);
  VOID* at = const_cast<VOID*>(HobList);
  UINT32 n = 0;
  *First = nullptr;
  while (!EfiError(NextGuidHobInRange(range, &Name, &at)))
    if (n++ == 0) *First = static_cast<const EFI_HOB_GUID_TYPE*>(at);
  return n;
}

void PrintCount(UINT32 N, const char* What) {
  DebugDecimal(N);
  DebugChar(' ');
  DebugText(What);
}

UINT8 ProcessorAddressBits() {
  UINT32 a, b, c, d;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u), "c"(0));
  if (a < 0x80000008u) return 36;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000008u), "c"(0));
  return (UINT8)a;
}

bool ReservedZero(const UINT8* Bytes, UINT32 Count) {
  for (UINT32 i = 0; i < Count; i++)
    if (Bytes[i] != 0) return false;
  return true;
}

// The volume header at the FV2 HOB's base, as the HOB describes it.
bool VolumeMatches(const EFI_HOB_FIRMWARE_VOLUME2& V) {
  const auto* fv = reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(static_cast<UINTN>(V.BaseAddress));
  if (V.BaseAddress == 0 || fv->Signature != kVolumeSignature || fv->FvLength != V.Length) return false;
  if (fv->ExtHeaderOffset == 0) return true;
  if (fv->ExtHeaderOffset + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > V.Length) return false;
  const auto* ext = reinterpret_cast<const UnalignedVolumeExtHeader*>(reinterpret_cast<const UINT8*>(fv) + fv->ExtHeaderOffset);
  return SameGuid(ext->FvName, V.FvName);
}

}  // namespace

bool CheckCpuHob(const VOID* HobList) {
  const HobRange range = HobRangeOf(HobList);
  VOID* at = const_cast<VOID*>(HobList);
  BeginCheck("CPU HOB");
  if (EfiError(NextHobOfTypeInRange(range, EFI_HOB_TYPE_CPU, &at))) {
    DebugText("none");
    return Verdict(false);
  }
  const auto* cpu = static_cast<const EFI_HOB_CPU*>(at);
  const UINT8 bits = ProcessorAddressBits();
  DebugDecimal(cpu->Header.HobLength);
  DebugText(" bytes, ");
  DebugDecimal(cpu->SizeOfMemorySpace);
  DebugText(" memory address bits (the processor's ");
  DebugDecimal(bits);
  DebugText("), ");
  DebugDecimal(cpu->SizeOfIoSpace);
  DebugText(" I/O address bits");
  return Verdict(cpu->Header.HobLength == sizeof(EFI_HOB_CPU) && cpu->SizeOfMemorySpace == bits &&
                 cpu->SizeOfIoSpace == 16 && ReservedZero(cpu->Reserved, sizeof cpu->Reserved));
}

bool CheckMemoryTypeHob(const VOID* HobList) {
  const EFI_HOB_GUID_TYPE* hob = nullptr;
  const UINT32 count = CountGuidHobs(HobList, gEfiMemoryTypeInformationGuid, &hob);
  BeginCheck("memory-type HOB");
  PrintCount(count, count == 1 ? "live HOB" : "live HOBs");
  if (count != 1) return Verdict(false);
  const UINT32 size = hob->Header.HobLength - sizeof(EFI_HOB_GUID_TYPE);
  const UINT8* table = reinterpret_cast<const UINT8*>(hob + 1);
  UINT32 at = 0;
  while (at + 8 <= size && Load32(table + at) < kEndOfMemoryTypes) at += 8;
  const bool ended = at + 8 <= size && Load32(table + at) == kEndOfMemoryTypes;
  DebugText(", ");
  DebugDecimal(size);
  DebugText(" bytes of data, ");
  if (ended) {
    PrintCount(at / 8, "entries before the end entry");
  } else {
    DebugText("no end entry");
  }
  // The HOB is rounded up to 8 bytes: the end entry lies in its last 8.
  return Verdict(ended && at + 8 > size - 8);
}

bool CheckVolumeHobs(const VOID* HobList) {
  const HobRange range = HobRangeOf(HobList);
  VOID* at = const_cast<VOID*>(HobList);
  UINT32 count = 0, good = 0;
  while (!EfiError(NextHobOfTypeInRange(range, EFI_HOB_TYPE_FV2, &at))) {
    count++;
    const auto* v = static_cast<const EFI_HOB_FIRMWARE_VOLUME2*>(at);
    if (v->Header.HobLength == sizeof *v && VolumeMatches(*v)) good++;
  }
  BeginCheck("FV2 HOBs");
  DebugDecimal(count);
  DebugText(", ");
  DebugDecimal(good);
  DebugText(" of them 56 bytes long and naming the volume at their base");
  return Verdict(count != 0 && good == count);
}

bool CheckFlashLayoutHob(const VOID* HobList) {
  const EFI_HOB_GUID_TYPE* hob = nullptr;
  const UINT32 count = CountGuidHobs(HobList, FLASH_LAYOUT_HOB_GUID, &hob);
  BeginCheck("flash-layout HOB");
  PrintCount(count, count == 1 ? "live HOB" : "live HOBs");
  if (count != 1) return Verdict(false);
  const UINT32 size = hob->Header.HobLength - sizeof(EFI_HOB_GUID_TYPE);
  const UINT8* data = reinterpret_cast<const UINT8*>(hob + 1);
  UINT32 at = 0, forDxe = 0;
  for (; at + sizeof(FlashLayoutEntry) <= size; at += sizeof(FlashLayoutEntry)) {
    if (Load32(data + at + offsetof(FlashLayoutEntry, Size)) == 0) break;
    if (Load32(data + at + offsetof(FlashLayoutEntry, Flags)) & FV_PUBLISH_FOR_DXE) forDxe++;
  }
  const bool ended = at + sizeof(FlashLayoutEntry) <= size;
  DebugText(", ");
  PrintCount(at / sizeof(FlashLayoutEntry), "volumes, ");
  PrintCount(forDxe, "for DXE, ");
  DebugText(ended ? "the end entry " : "no end entry ");
  DebugText(ended && at + sizeof(FlashLayoutEntry) == size ? "ends the data" : "short of the data's end");
  return Verdict(ended && at + sizeof(FlashLayoutEntry) == size && forDxe != 0);
}

bool CheckStackHob(const VOID* HobList, UINT64 EntryRsp) {
  const HobRange range = HobRangeOf(HobList);
  VOID* at = const_cast<VOID*>(HobList);
  const EFI_HOB_MEMORY_ALLOCATION_STACK* stack = nullptr;
  while (stack == nullptr && !EfiError(NextHobOfTypeInRange(range, EFI_HOB_TYPE_MEMORY_ALLOCATION, &at))) {
    const auto* s = static_cast<const EFI_HOB_MEMORY_ALLOCATION_STACK*>(at);
    if (s->Header.HobLength >= sizeof *s && SameGuid(s->AllocDescriptor.Name, gEfiHobMemoryAllocStackGuid)) stack = s;
  }
  BeginCheck("stack HOB");
  if (stack == nullptr) {
    DebugText("none");
    return Verdict(false);
  }
  const EFI_HOB_MEMORY_ALLOCATION_HEADER& a = stack->AllocDescriptor;
  PrintRange(a.MemoryBaseAddress, a.MemoryLength);
  DebugText(", RSP ");
  PrintAddress(EntryRsp);
  return Verdict(stack->Header.HobLength == sizeof *stack && EntryRsp > a.MemoryBaseAddress &&
                 EntryRsp - a.MemoryBaseAddress < a.MemoryLength);
}

}  // namespace dxe
