// The list moves, the stack is carved; the dispatcher does the actual switch later.
#include "core/install_memory.h"

#include "core/boot_phase.h"
#include "core/hob_list.h"
#include "core/private_data.h"

namespace {

struct OldRange {
  UINTN Start;
  UINTN End;
  UINTN Delta;
  bool Holds(const VOID* p) const {
    const UINTN a = reinterpret_cast<UINTN>(p);
    return a >= Start && a < End;
  }
  template <typename T>
  T* Moved(T* p) const {
    return reinterpret_cast<T*>(reinterpret_cast<UINTN>(p) + Delta);
  }
};

// The descriptor moved with the list; its GUID and PPI pointers follow when they lay there.
EFI_PEI_PPI_DESCRIPTOR* ShiftPpiSlot(const EFI_PEI_PPI_DESCRIPTOR* slot, const OldRange& range) {
  auto* moved = const_cast<EFI_PEI_PPI_DESCRIPTOR*>(range.Moved(slot));
  if (range.Holds(moved->Guid)) {
    moved->Guid = range.Moved(moved->Guid);
  }
  if (range.Holds(moved->Ppi)) {
    moved->Ppi = range.Moved(moved->Ppi);
  }
  return moved;
}

// Notification routines are code, never in the list: only the GUID pointer can follow.
EFI_PEI_NOTIFY_DESCRIPTOR* ShiftNotifySlot(const EFI_PEI_NOTIFY_DESCRIPTOR* slot, const OldRange& range) {
  auto* moved = const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(range.Moved(slot));
  if (range.Holds(moved->Guid)) {
    moved->Guid = range.Moved(moved->Guid);
  }
  return moved;
}

// Pointers are 32 bits wide: a list placed at or above this would be written elsewhere.
constexpr UINT64 ADDRESS_SPACE_END = 0x100000000ull;

// The copy must land inside the given memory: a range too small for the stack and the
// list, or one reaching past the address space, would have the copy overwrite whatever
// lies beyond it. A stack record that does not fit is refused by CreateHob on its own.
bool ListFits(const EFI_HOB_HANDOFF_INFO_TABLE* old, UINT64 MemoryBegin, UINT64 MemoryLength, UINT64 stack) {
  const UINT64 listEnd = stack + (old->EfiFreeMemoryBottom - reinterpret_cast<UINTN>(old));
  return listEnd <= MemoryLength && listEnd <= ADDRESS_SPACE_END && MemoryBegin <= ADDRESS_SPACE_END - listEnd;
}

void CopyList(const EFI_PEI_SERVICES** PeiServices, EFI_HOB_HANDOFF_INFO_TABLE* old, UINT64 newStart,
              UINT64 MemoryBegin, UINT64 MemoryLength) {
  const UINT64 oldStart = reinterpret_cast<UINTN>(old);
  const UINT64 copied = old->EfiFreeMemoryBottom - oldStart;
  const UINT64 oldEnd = old->EfiEndOfHobList;
  MarkBootPhase(BootPhase::CopyBegin);
  (*PeiServices)->CopyMem(HobAddress<VOID>(newStart), old, (UINTN)copied);
  MarkBootPhase(BootPhase::CopyEnd);
  auto* moved = HobAddress<EFI_HOB_HANDOFF_INFO_TABLE>(newStart);
  moved->EfiMemoryBottom = MemoryBegin;
  moved->EfiMemoryTop = MemoryBegin + MemoryLength;
  moved->EfiFreeMemoryTop = MemoryBegin + MemoryLength;
  moved->EfiFreeMemoryBottom = newStart + copied;
  moved->EfiEndOfHobList = newStart + (oldEnd - oldStart);
  PrivateFromServices(PeiServices)->HandoffHob = moved;
}

}  // namespace

void ShiftPpiPointers(const EFI_PEI_SERVICES** PeiServices, UINTN OldStart, UINTN NewStart) {
  CorePrivateData* priv = PrivateFromServices(PeiServices);
  const auto* old = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(OldStart);
  const OldRange range{OldStart, (UINTN)old->EfiFreeMemoryBottom, NewStart - OldStart};
  for (INT32 i = 0; i < priv->PpiCount && i < PPI_SLOT_COUNT; i++) {
    if (range.Holds(priv->PpiSlots[i].Ppi)) {
      priv->PpiSlots[i].Ppi = ShiftPpiSlot(priv->PpiSlots[i].Ppi, range);
    }
  }
  for (INT32 i = priv->NextNotifySlot + 1; i < PPI_SLOT_COUNT; i++) {
    if (i >= 0 && range.Holds(priv->PpiSlots[i].Notify)) {
      priv->PpiSlots[i].Notify = ShiftNotifySlot(priv->PpiSlots[i].Notify, range);
    }
  }
}

EFI_STATUS EFIAPI InstallPeiMemory(const EFI_PEI_SERVICES** PeiServices, EFI_PHYSICAL_ADDRESS MemoryBegin,
                                   UINT64 MemoryLength) {
  CorePrivateData* priv = PrivateFromServices(PeiServices);
  // Memory past 4 GiB cannot be reached through 32-bit pointers: the range ends there.
  if (MemoryBegin < ADDRESS_SPACE_END && MemoryLength > ADDRESS_SPACE_END - MemoryBegin) {
    MemoryLength = ADDRESS_SPACE_END - MemoryBegin;
  }
  const UINT64 half = MemoryLength / 2;
  const UINT64 stack = half < STACK_SIZE_CAP ? half : STACK_SIZE_CAP;
  EFI_HOB_HANDOFF_INFO_TABLE* old = priv->HandoffHob;
  if (!ListFits(old, MemoryBegin, MemoryLength, stack)) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (priv->PermanentMemoryReady) {
    (*PeiServices)->ReportStatusCode(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_MEMORY_INSTALLED_TWICE, 0,
                                     nullptr, nullptr);
  }
  priv->MigrationDue = 1;
  priv->PermanentMemoryReady = 1;
  priv->PermanentMemoryBase = MemoryBegin;
  priv->NewStackSize = stack;
  const UINT64 newStart = MemoryBegin + priv->NewStackSize;
  CopyList(PeiServices, old, newStart, MemoryBegin, MemoryLength);
  const OldRange range{reinterpret_cast<UINTN>(old), (UINTN)old->EfiFreeMemoryBottom,
                       (UINTN)newStart - reinterpret_cast<UINTN>(old)};
  ShiftPpiPointers(PeiServices, range.Start, (UINTN)newStart);
  RecordStack(PeiServices, MemoryBegin, priv->NewStackSize);
  // The descriptor came from pool; NULL means that allocation failed at start-up.
  if (range.Holds(priv->LoadedImageDescriptor)) {
    priv->LoadedImageDescriptor = range.Moved(priv->LoadedImageDescriptor);
  }
  return EFI_SUCCESS;
}
