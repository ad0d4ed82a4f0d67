// libFuzzer harness: arbitrary bytes as the HOB list after the hand-off HOB, walked by type
// and by GUID, by the shadow-callback run and by the DXE IPL's bounded walks. The list is a heap block of exactly the
// hand-off HOB and the input (its free-memory bottom at the block's end), so a walk that
// reads past the list trips the address checker; every HOB a walk returns must lie wholly
// inside the list, and every walk must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/entry.h"
#include "core/hob_walk.h"
#include "image/dxe_ipl_hobs.h"
#include "core/hob_range.h"
#include "image/long_mode.h"
#include "fuzz/fuzz_core.h"

namespace {

constexpr size_t kMaxList = 16 * 1024;
constexpr uint16_t kTypes[] = {EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_MEMORY_ALLOCATION, 3, EFI_HOB_TYPE_GUID_EXTENSION,
                               EFI_HOB_TYPE_FV, 6, EFI_HOB_TYPE_MEMORY_POOL, 9, EFI_HOB_TYPE_END_OF_HOB_LIST};

void CheckInside(const void* hob, const uint8_t* list, size_t size) {
  const uint8_t* at = static_cast<const uint8_t*>(hob);
  if (at < list || (size_t)(at - list) > size - sizeof(EFI_HOB_GENERIC_HEADER)) abort();
  EFI_HOB_GENERIC_HEADER h;
  memcpy(&h, at, sizeof h);
  if (h.HobLength < sizeof h || h.HobLength % 8 != 0 || h.HobLength > size - (size_t)(at - list)) abort();
}

// Each step moves on by at least 8 bytes, so a walk returns at most size / 8 HOBs.
void WalkType(uint16_t type, uint8_t* list, size_t size) {
  VOID* hob = list;
  for (size_t n = 0; NextHobOfType(type, &hob) == EFI_SUCCESS; n++) {
    if (n > size / 8) abort();
    CheckInside(hob, list, size);
  }
}

void WalkGuid(const EFI_GUID& name, uint8_t* list, size_t size) {
  VOID* hob = list;
  for (size_t n = 0; NextGuidHob(&name, &hob) == EFI_SUCCESS; n++) {
    if (n > size / 8) abort();
    CheckInside(hob, list, size);
    if (static_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobLength < sizeof(EFI_HOB_GUID_TYPE)) abort();
  }
}

// The DXE IPL's and the DXE stand-in's walk, bounded by the end the hand-off HOB records.
void WalkRange(uint16_t type, uint8_t* list, size_t size) {
  const HobRange range = HobRangeOf(list);
  VOID* hob = list;
  for (size_t n = 0; NextHobOfTypeInRange(range, type, &hob) == EFI_SUCCESS; n++) {
    if (n > size / 8) abort();
    CheckInside(hob, list, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  if (size > kMaxList) return 0;
  const EFI_PEI_SERVICES** ps = core->Start();
  const size_t total = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + size;
  auto* list = static_cast<uint8_t*>(malloc(total));
  memcpy(list, core->record.HandoffHob, sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  if (size != 0) memcpy(list + sizeof(EFI_HOB_HANDOFF_INFO_TABLE), data, size);
  auto* handoff = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  handoff->EfiFreeMemoryBottom = (uintptr_t)list + total;
  handoff->EfiFreeMemoryTop = handoff->EfiFreeMemoryBottom;
  handoff->EfiEndOfHobList = handoff->EfiFreeMemoryBottom - (total >= 8 + sizeof *handoff ? 8 : 0);
  core->record.HandoffHob = handoff;
  for (uint16_t type : kTypes) {
    WalkType(type, list, total);
    WalkRange(type, list, total);
  }
  HandOffAddressBits(list);
  if (size >= 16) {
    EFI_GUID name;
    memcpy(&name, data, sizeof name);
    WalkGuid(name, list, total);
  }
  WalkGuid(gShadowCallbackHobGuid, list, total);
  // No Load File PPI is installed: the callbacks' HOBs are read, nothing is called.
  RunShadowCallbacks(ps);
  // Last: it marks the memory-type HOBs unused.
  WithdrawMemoryTypeHobs(ps);
  free(list);
  return 0;
}
