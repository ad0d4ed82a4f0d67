/*
 * Searches the HOB list for GUID HOBs by name, to find the beep watch record and to print the
 * error status codes. Both uses share NextNamed, which fetches the list and walks it from the
 * start on every call, using the previous hit only as a marker to pass. A marker that is not in
 * the current list therefore yields null.
 */
#include "board/qemu/lib/beep_watch.h"

#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

namespace board {

namespace {

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  const UINT8* x = reinterpret_cast<const UINT8*>(&a);
  const UINT8* y = reinterpret_cast<const UINT8*>(&b);
  for (UINT32 i = 0; i < sizeof(EFI_GUID); ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// The next GUID HOB named Name after At (or the first one when At is null), within the
// list's free-memory bottom and never past a HOB whose length does not fit.
const EFI_HOB_GUID_TYPE* NextNamed(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID& Name, const VOID* At) {
  VOID* list = nullptr;
  if ((*PeiServices)->GetHobList(PeiServices, &list) != EFI_SUCCESS || list == nullptr) return nullptr;
  UINTN end = (UINTN) static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list)->EfiFreeMemoryBottom;
  UINTN p = (UINTN)list;
  bool past = At == nullptr;
  // The length check below keeps p from passing end, so this unsigned difference cannot wrap.
  while (end - p >= sizeof(EFI_HOB_GENERIC_HEADER)) {
    const auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(p);
    // A length of 0 would keep the walk in place forever, and one that is not a multiple of 8
    // would misalign the next header.
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || h->HobLength < 8 || h->HobLength % 8 != 0 ||
        h->HobLength > end - p)
      return nullptr;
    const auto* g = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(h);
    if (past && h->HobType == EFI_HOB_TYPE_GUID_EXTENSION && h->HobLength >= sizeof(*g) && SameGuid(g->Name, Name))
      return g;
    // Set after the match test, so the HOB at At is not returned a second time.
    if ((const VOID*)h == At) past = true;
    p += h->HobLength;
  }
  return nullptr;
}

}  // namespace

BeepWatch* FindBeepWatch(const EFI_PEI_SERVICES** PeiServices) {
  const EFI_HOB_GUID_TYPE* hob = NextNamed(PeiServices, kBeepWatchHobGuid, nullptr);
  if (hob == nullptr || hob->Header.HobLength < sizeof(BeepWatch)) return nullptr;
  // The caller gets the record inside the HOB itself, so a count changed through this pointer
  // persists for the next lookup.
  return const_cast<BeepWatch*>(reinterpret_cast<const BeepWatch*>(hob));
}

void PrintErrorHobs(const EFI_PEI_SERVICES** PeiServices) {
  for (const EFI_HOB_GUID_TYPE* hob = NextNamed(PeiServices, gErrorStatusCodeHobGuid, nullptr); hob != nullptr;
       hob = NextNamed(PeiServices, gErrorStatusCodeHobGuid, hob)) {
    // Two dwords are read behind the header; a shorter HOB is skipped and the search goes on after
    // it.
    if (hob->Header.HobLength < sizeof(*hob) + 8) continue;
    const UINT32* data = reinterpret_cast<const UINT32*>(hob + 1);
    DebugLiteral("board: error HOB: type 0x");
    DebugHexOf32(data[0]);
    DebugLiteral(", value 0x");
    DebugHexOf32(data[1]);
    DebugChar('\n');
  }
}

}  // namespace board
