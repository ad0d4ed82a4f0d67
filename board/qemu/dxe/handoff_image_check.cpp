#include "board/qemu/dxe/handoff_image_check.h"

#include "board/qemu/board_ids.h"
#include "board/qemu/dxe/guid_hob_names.h"
#include "board/qemu/dxe/handoff_verdict.h"
#include "core/hob_range.h"
#include "pi/dxe_handoff.h"
#include "pi/hob.h"

// The linker's symbol for the first byte of this image: its DOS header.
extern "C" const UINT8 __ImageBase[];

namespace dxe {

namespace {

struct OwnImage {
  UINT64 Base;
  UINT32 SizeOfImage;
  UINT32 EntryRva;
  bool HeadersValid;
};

UINT32 Load32(const UINT8* p) { return p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24; }

// This image's headers as the loader left them: PE32+ optional header after "PE\0\0".
OwnImage ReadOwnImage() {
  const UINT8* base = __ImageBase;
  OwnImage image{reinterpret_cast<UINTN>(base), 0, 0, false};
  const UINT32 peOffset = Load32(base + 0x3C);
  const UINT8* pe = base + peOffset;
  if (base[0] != 'M' || base[1] != 'Z' || peOffset > 0x400 || Load32(pe) != 0x00004550) return image;
  const UINT8* optional = pe + 24;
  if ((optional[0] | optional[1] << 8) != 0x20B) return image;
  image.EntryRva = Load32(optional + 16);
  image.SizeOfImage = Load32(optional + 56);
  image.HeadersValid = true;
  return image;
}

bool IsModuleHob(const EFI_HOB_MEMORY_ALLOCATION* A) {
  return A->Header.HobLength >= sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE) &&
         SameGuid(A->AllocDescriptor.Name, gEfiHobMemoryAllocModuleGuid);
}

// The module HOB (the first) and how many there are; whether a plain allocation holds the image.
struct ModuleHobs {
  const EFI_HOB_MEMORY_ALLOCATION_MODULE* First;
  UINT32 Count;
  bool ImageAllocated;
};

ModuleHobs FindModuleHobs(const VOID* HobList, const OwnImage& Image) {
  const HobRange range = HobRangeOf(HobList);
  VOID* at = const_cast<VOID*>(HobList);
  ModuleHobs m{nullptr, 0, false};
  while (!EfiError(NextHobOfTypeInRange(range, EFI_HOB_TYPE_MEMORY_ALLOCATION, &at))) {
    const auto* a = static_cast<const EFI_HOB_MEMORY_ALLOCATION*>(at);
    if (IsModuleHob(a)) {
      if (m.Count++ == 0) m.First = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION_MODULE*>(a);
      continue;
    }
    const EFI_HOB_MEMORY_ALLOCATION_HEADER& d = a->AllocDescriptor;
    if (a->Header.HobLength >= sizeof *a && d.MemoryBaseAddress <= Image.Base &&
        Image.Base + Image.SizeOfImage <= d.MemoryBaseAddress + d.MemoryLength)
      m.ImageAllocated = true;
  }
  return m;
}

bool ModuleMatches(const EFI_HOB_MEMORY_ALLOCATION_MODULE& M, const OwnImage& Image, UINT64 EntryPoint) {
  const EFI_HOB_MEMORY_ALLOCATION_HEADER& a = M.MemoryAllocationHeader;
  return M.Header.HobLength == sizeof M && SameGuid(M.ModuleName, gBoardDxeStandInFileGuid) &&
         a.MemoryType == EfiBootServicesCode && a.Reserved[0] == 0 && a.Reserved[1] == 0 && a.Reserved[2] == 0 &&
         a.Reserved[3] == 0 && Image.HeadersValid && a.MemoryBaseAddress == Image.Base &&
         a.MemoryLength == Image.SizeOfImage && M.EntryPoint == Image.Base + Image.EntryRva &&
         M.EntryPoint == EntryPoint;
}

}  // namespace

bool CheckModuleHob(const VOID* HobList, UINT64 EntryPoint) {
  const OwnImage image = ReadOwnImage();
  const ModuleHobs hobs = FindModuleHobs(HobList, image);
  BeginCheck("module HOB");
  if (hobs.First == nullptr) {
    DebugText("none");
    return Verdict(false);
  }
  const EFI_HOB_MEMORY_ALLOCATION_MODULE& m = *hobs.First;
  const EFI_HOB_MEMORY_ALLOCATION_HEADER& a = m.MemoryAllocationHeader;
  DebugText("file ");
  PrintGuid(m.ModuleName);
  DebugText(", entry ");
  PrintAddress(m.EntryPoint);
  DebugText(", image ");
  PrintRange(a.MemoryBaseAddress, a.MemoryLength);
  DebugText(", ");
  DebugDecimal(m.Header.HobLength);
  DebugText(" bytes, reserved ");
  PrintHex(Load32(a.Reserved), 8);
  DebugText(" (this image: ");
  PrintRange(image.Base, image.SizeOfImage);
  DebugText(", entry ");
  PrintAddress(image.Base + image.EntryRva);
  DebugText(hobs.ImageAllocated ? ", its pages allocated" : ", its pages in no allocation HOB");
  if (hobs.Count != 1) {
    DebugText(", ");
    DebugDecimal(hobs.Count);
    DebugText(" module HOBs");
  }
  DebugChar(')');
  return Verdict(hobs.Count == 1 && hobs.ImageAllocated && ModuleMatches(m, image, EntryPoint));
}

}  // namespace dxe
