/*
 * Prints a HOB list to the debug output, decoding each entry. DumpHobList is the one way in: it
 * takes the list's bounds from the hand-off HOB, steps from HOB to HOB by length, and hands each
 * to PrintHob, which picks a decoder by type. The walk proves only that a HOB's own bytes lie in
 * the list, so the decoders compare the length with the struct they are about to read, mostly
 * through Fits. Decoders print fragments without a line end; PrintHob opens and closes the line.
 */
#include "board/qemu/dxe/hob_dump.h"

#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/guid_hob_names.h"
#include "core/hob_range.h"
#include "pi/dxe_handoff.h"
#include "pi/hob.h"

namespace dxe {

namespace {

// More HOBs than this is no list PEI made; the walk stops rather than print forever.
constexpr UINT32 kMaxHobs = 4096;

// The type value is the index, so the order of the names is part of the logic: 10 gives
// EfiACPIMemoryNVS, and 15 or more falls outside the table and gives "unknown type".
const char* MemoryTypeName(UINT32 Type) {
  static constexpr const char* kNames[] = {
      "EfiReservedMemoryType", "EfiLoaderCode",          "EfiLoaderData",        "EfiBootServicesCode",
      "EfiBootServicesData",   "EfiRuntimeServicesCode", "EfiRuntimeServicesData", "EfiConventionalMemory",
      "EfiUnusableMemory",     "EfiACPIReclaimMemory",   "EfiACPIMemoryNVS",     "EfiMemoryMappedIO",
      "EfiMemoryMappedIOPortSpace", "EfiPalCode",        "EfiPersistentMemory"};
  return Type < sizeof kNames / sizeof kNames[0] ? kNames[Type] : "unknown type";
}

// Modes without a case come out as "other"; nothing is lost by that, since PrintHandoff prints the
// number in front of the name.
const char* BootModeName(UINT32 Mode) {
  switch (Mode) {
    case 0x00: return "full configuration";
    case 0x01: return "minimal configuration";
    case 0x02: return "no configuration changes";
    case 0x05: return "S4 resume";
    case 0x11: return "S3 resume";
    case 0x12: return "flash update";
    case 0x20: return "recovery";
    default: return "other";
  }
}

const char* ResourceTypeName(UINT32 Type) {
  switch (Type) {
    case EFI_RESOURCE_SYSTEM_MEMORY: return "system memory";
    case EFI_RESOURCE_MEMORY_MAPPED_IO: return "memory-mapped I/O";
    case EFI_RESOURCE_IO: return "I/O ports";
    case EFI_RESOURCE_MEMORY_RESERVED: return "reserved memory";
    default: return "resource";
  }
}

// Must pass before a decoder reads fields beyond the generic header: a HOB can lie whole in the
// list and still be shorter than the struct of its type. It prints the note itself, so callers
// just return. Longer HOBs pass, which lets a struct be checked against its common first part.
bool Fits(const EFI_HOB_GENERIC_HEADER* Hob, UINTN Size) {
  if (Hob->HobLength >= Size) return true;
  DebugText(" (too short: ");
  DebugDecimal(Hob->HobLength);
  DebugText(" bytes)");
  return false;
}

void PrintHandoff(const EFI_HOB_GENERIC_HEADER* Hob) {
  DebugText("hand-off");
  if (!Fits(Hob, sizeof(EFI_HOB_HANDOFF_INFO_TABLE))) return;
  const auto* h = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(Hob);
  DebugText(": version ");
  PrintHex(h->Version, 4);
  DebugText(", boot mode ");
  PrintHex(h->BootMode, 2);
  DebugText(" (");
  DebugText(BootModeName(h->BootMode));
  DebugText("), memory ");
  PrintRange(h->EfiMemoryBottom, h->EfiMemoryTop - h->EfiMemoryBottom);
  DebugText(", free ");
  PrintRange(h->EfiFreeMemoryBottom, h->EfiFreeMemoryTop - h->EfiFreeMemoryBottom);
  DebugText(" (");
  // The subtraction is unsigned and would wrap with the top below the bottom, so that case counts
  // as 0 bytes. A bottom of 0x1000 and a top of 0x3000 give 8192.
  DebugDecimal(h->EfiFreeMemoryTop > h->EfiFreeMemoryBottom ? h->EfiFreeMemoryTop - h->EfiFreeMemoryBottom : 0);
  DebugText(" bytes)");
}

void PrintAllocation(const EFI_HOB_GENERIC_HEADER* Hob) {
  if (!Fits(Hob, sizeof(EFI_HOB_MEMORY_ALLOCATION))) return DebugText("allocation");
  const auto* h = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>(Hob);
  const EFI_HOB_MEMORY_ALLOCATION_HEADER& a = h->AllocDescriptor;
  const EFI_GUID& name = a.Name;
  // The GUID alone does not decide: ModuleName and EntryPoint lie past the plain allocation struct
  // that Fits has checked, so the length must cover them too. A shorter HOB with the module GUID
  // is printed as a plain allocation.
  const bool module =
      Hob->HobLength >= sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE) && SameGuid(name, gEfiHobMemoryAllocModuleGuid);
  DebugText(module ? "module " : SameGuid(name, gEfiHobMemoryAllocStackGuid) ? "stack " : "allocation ");
  PrintRange(a.MemoryBaseAddress, a.MemoryLength);
  DebugChar(' ');
  DebugText(MemoryTypeName(a.MemoryType));
  if (!module) return;
  const auto* m = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION_MODULE*>(Hob);
  DebugText(", file ");
  PrintGuid(m->ModuleName);
  DebugText(", entry ");
  PrintAddress(m->EntryPoint);
}

// The attribute bits by name: "present, initialized, tested, uncacheable, ...".
void PrintAttributes(UINT32 Attributes) {
  // The position in this table is the bit number, so a name inserted in the middle would shift the
  // meaning of all after it.
  static constexpr const char* kBits[] = {
      "present", "initialized", "tested", "single-bit ECC", "multiple-bit ECC", "ECC reserved 1",
      "ECC reserved 2", "read-protected", "write-protected", "execution-protected", "uncacheable",
      "write-combining", "write-through", "write-back", "16-bit I/O", "32-bit I/O", "64-bit I/O",
      "uncached exported", "read-only protected", "persistent"};
  // The first name printed opens the parenthesis and each later one gets a comma: 0x7 gives "
  // (present, initialized, tested)".
  const char* separator = " (";
  for (UINT32 bit = 0; bit < sizeof kBits / sizeof kBits[0]; bit++) {
    if ((Attributes & (1u << bit)) == 0) continue;
    DebugText(separator);
    DebugText(kBits[bit]);
    separator = ", ";
  }
  // The table names bits 0 to 19; whatever is set in bits 20 to 31 shows as a single "more".
  // PrintResource prints the raw value first, so those bits can still be read there.
  if (Attributes >> (sizeof kBits / sizeof kBits[0]) != 0) {
    DebugText(separator);
    DebugText("more");
  }
  // Any set bit has printed either a name or "more", so the parenthesis is open exactly when the
  // value is not 0.
  DebugText(Attributes != 0 ? ")" : " (none)");
}

void PrintResource(const EFI_HOB_GENERIC_HEADER* Hob) {
  if (!Fits(Hob, sizeof(EFI_HOB_RESOURCE_DESCRIPTOR))) return DebugText("resource");
  const auto* h = reinterpret_cast<const EFI_HOB_RESOURCE_DESCRIPTOR*>(Hob);
  DebugText(ResourceTypeName(h->ResourceType));
  DebugChar(' ');
  PrintRange(h->PhysicalStart, h->ResourceLength);
  DebugText(", attributes ");
  PrintHex(h->ResourceAttribute, 8);
  PrintAttributes(h->ResourceAttribute);
}

// A pool PEI allocated for a PPI starts with the PPI's descriptor (flags, GUID, interface, as
// 32-bit words): named by the GUID when that lies inside the pool; a GUID elsewhere is not
// read (the walk reads nothing outside the HOB list), only its address is given.
void PrintPool(const EFI_HOB_GENERIC_HEADER* Hob) {
  const UINT32 size = Hob->HobLength - sizeof(EFI_HOB_GENERIC_HEADER);
  DebugText("memory pool, ");
  DebugDecimal(size);
  DebugText(" bytes");
  const auto* data = reinterpret_cast<const UINT8*>(Hob + 1);
  // The three 32-bit words of a descriptor take 12 bytes; a smaller pool cannot hold one, and
  // reading on would leave the HOB.
  if (size < 12) return;
  // Put together byte by byte, lowest byte first, so the read does not depend on the alignment of
  // the pool's data.
  const UINT32 flags = data[0] | (UINT32)data[1] << 8 | (UINT32)data[2] << 16 | (UINT32)data[3] << 24;
  const UINT32 guid = data[4] | (UINT32)data[5] << 8 | (UINT32)data[6] << 16 | (UINT32)data[7] << 24;
  const UINTN start = reinterpret_cast<UINTN>(data);
  // A pool carries no type, so the flags word has to tell: bit 0x10 must be set and nothing
  // outside 0x80000070. 0x80000010 passes; 0x20 lacks the needed bit and 0x11 has a stray one.
  if ((flags & 0x10u) == 0 || (flags & ~0x80000070u) != 0) return;
  DebugText(": a PPI descriptor");
  // Measured from the pool's start, so that no sum wraps past 4 GiB.
  if (guid >= start && size >= sizeof(EFI_GUID) && guid - start <= size - sizeof(EFI_GUID)) {
    // The pointer comes from the pool's bytes: the GUID may lie at any alignment.
    EFI_GUID name;
    // Copied by offset within the pool. With the pool at 0x1000, 28 bytes long, and the GUID at
    // 0x100C, the offset 12 is just within 28 - 16, and bytes 12 to 27 are read.
    for (UINT32 i = 0; i < sizeof name; i++) reinterpret_cast<UINT8*>(&name)[i] = data[guid - start + i];
    DebugText(" for ");
    PrintGuid(name);
  } else {
    DebugText(", its GUID at ");
    PrintAddress(guid);
  }
}

void PrintGuidHob(const EFI_HOB_GENERIC_HEADER* Hob) {
  if (!Fits(Hob, sizeof(EFI_HOB_GUID_TYPE))) return DebugText("GUID HOB");
  const auto* h = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(Hob);
  const UINT32 size = Hob->HobLength - sizeof(EFI_HOB_GUID_TYPE);
  const GuidHobName* known = FindGuidHobName(h->Name);
  if (known == nullptr) {
    DebugText("GUID HOB ");
    PrintGuid(h->Name);
  } else {
    DebugText(known->Text);
  }
  DebugText(", ");
  DebugDecimal(size);
  DebugText(" bytes");
  // A table entry may have a name and no decoder; then the line ends with the size. A decoder gets
  // only the bytes after the GUID, and the size passed with them is its bound.
  if (known != nullptr && known->Decode != nullptr) {
    DebugChar(':');
    known->Decode(reinterpret_cast<const UINT8*>(h + 1), size);
  }
}

void PrintVolume(const EFI_HOB_GENERIC_HEADER* Hob) {
  const bool v2 = Hob->HobType == EFI_HOB_TYPE_FV2;
  DebugText(v2 ? "firmware volume (FV2) " : "firmware volume ");
  if (!Fits(Hob, v2 ? sizeof(EFI_HOB_FIRMWARE_VOLUME2) : sizeof(EFI_HOB_FIRMWARE_VOLUME))) return;
  // One struct serves both types, because an FV HOB starts with the same base and length as an FV2
  // HOB. The two GUIDs exist only in FV2, so they are read after the return for the shorter type.
  const auto* h = reinterpret_cast<const EFI_HOB_FIRMWARE_VOLUME2*>(Hob);
  PrintRange(h->BaseAddress, h->Length);
  if (!v2) return;
  DebugText(", volume ");
  PrintGuid(h->FvName);
  DebugText(", file ");
  PrintGuid(h->FileName);
}

void PrintCpu(const EFI_HOB_GENERIC_HEADER* Hob) {
  DebugText("CPU");
  if (!Fits(Hob, sizeof(EFI_HOB_CPU))) return;
  const auto* h = reinterpret_cast<const EFI_HOB_CPU*>(Hob);
  DebugText(": ");
  // MappedWidth starts from this same field but caps it at 48, or at 39 without 1 GiB pages, so
  // the width checked there can be smaller than the one printed here.
  DebugDecimal(h->SizeOfMemorySpace);
  DebugText(" memory address bits, ");
  DebugDecimal(h->SizeOfIoSpace);
  DebugText(" I/O address bits");
}

void PrintHob(const EFI_HOB_GENERIC_HEADER* Hob) {
  DebugText("DXE: HOB ");
  PrintAddress(reinterpret_cast<UINTN>(Hob));
  DebugChar(' ');
  switch (Hob->HobType) {
    case EFI_HOB_TYPE_HANDOFF: PrintHandoff(Hob); break;
    case EFI_HOB_TYPE_MEMORY_ALLOCATION: PrintAllocation(Hob); break;
    case EFI_HOB_TYPE_RESOURCE_DESCRIPTOR: PrintResource(Hob); break;
    case EFI_HOB_TYPE_GUID_EXTENSION: PrintGuidHob(Hob); break;
    case EFI_HOB_TYPE_FV:
    case EFI_HOB_TYPE_FV2: PrintVolume(Hob); break;
    case EFI_HOB_TYPE_CPU: PrintCpu(Hob); break;
    case EFI_HOB_TYPE_MEMORY_POOL: PrintPool(Hob); break;
    case EFI_HOB_TYPE_UNUSED: DebugText("unused"); break;
    case EFI_HOB_TYPE_END_OF_HOB_LIST: DebugText("end of the HOB list"); break;
    // An unknown type is no damage: its number is printed and the walk goes on, since stepping
    // needs only the length.
    default:
      DebugText("type ");
      PrintHex(Hob->HobType, 4);
  }
  DebugText(", length ");
  DebugDecimal(Hob->HobLength);
  DebugChar('\n');
}

}  // namespace

bool DumpHobList(const VOID* HobList) {
  // HobList must point at a hand-off HOB: the end that bounds the whole walk is taken from it.
  const HobRange range = HobRangeOf(HobList);
  const UINT8* at = static_cast<const UINT8*>(HobList);
  for (UINT32 count = 0; count < kMaxHobs; count++) {
    // Each HOB is checked to lie whole inside the list before anything of it is read.
    if (!HobLiesInRange(range, at)) {
      DebugText("DXE: HOB list damaged: the HOB at ");
      PrintAddress(reinterpret_cast<UINTN>(at));
      DebugText(" does not lie whole before the list's end at ");
      PrintAddress(range.End);
      DebugChar('\n');
      return false;
    }
    const auto* hob = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(at);
    PrintHob(hob);
    // Tested after printing, so the end HOB gets its line too, and before the step, so nothing
    // behind it is looked at.
    if (hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return true;
    at += hob->HobLength;
  }
  DebugText("DXE: HOB list damaged: more HOBs than any list PEI makes\n");
  return false;
}

}  // namespace dxe
