// libFuzzer harness: the flash volume passes over the boot volume's own layout table, as the
// init lists run them: FindFlashLayoutTable, the pre-memory pass, the post-memory pass (with
// its copies to memory) and the hand-off pass.
//
// A 256 KiB window of flash is mapped with a no-access page after it. Input: the boot
// volume's offset in the input's flash bytes (4 bytes, taken modulo their length, down to a
// multiple of 8), then the flash bytes, which fill the window's top (padded to a multiple of
// 8 with erased bytes); the rest reads erased. The boot volume opens the core's volume lists.
// Table entries name flash addresses; each one found is moved into the window (its address
// taken modulo 256 KiB, where the board's volumes keep their places, its Size cut at the
// window's end) so that the passes meet hostile volumes, sizes and flags, not addresses
// nothing is mapped at. A boot volume longer than what lies up to the window's end is made as
// long past the host's 4 GiB, as it is past the real one. Every FV HOB the passes leave must lie in the flash or in
// permanent memory.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/hob_range.h"
#include "core/volumes.h"
#include "fuzz/fuzz_core.h"
#include "pi/hob.h"
#include "recovery/handoff_pass.h"
#include "recovery/layout_table.h"
#include "recovery/volume_passes.h"

namespace {

constexpr size_t kFlash = 256u << 10;
constexpr size_t kMaxInput = 4 + kFlash;
constexpr size_t kPage = 4096;

uint8_t* MapFlash() {
  void* p = mmap(nullptr, kFlash + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  auto* flash = static_cast<uint8_t*>(p);
  if (mprotect(flash + kFlash, kPage, PROT_NONE) != 0) abort();
  // The mapping may reuse addresses the checker's allocator poisoned once.
  ASAN_UNPOISON_MEMORY_REGION(flash, kFlash);
  memset(flash, 0xFF, kFlash);
  return flash;
}

// The table as the passes will find it, its entries moved into the mapped flash.
void MoveEntriesIntoFlash(const EFI_PEI_SERVICES** ps, uint8_t* flash) {
  LayoutTable table{};
  if (FindFlashLayoutTable(ps, &table) != EFI_SUCCESS) return;
  auto* entries = const_cast<FlashLayoutEntry*>(table.Entries);
  for (UINT32 i = 0; i < table.Count; i++) {
    FlashLayoutEntry e;
    memcpy(&e, &entries[i], sizeof e);
    const uint64_t offset = e.BaseAddress % kFlash;
    e.BaseAddress = (uintptr_t)flash + offset;
    if (e.Size > kFlash - offset) e.Size = (UINT32)(kFlash - offset);
    memcpy(&entries[i], &e, sizeof e);
  }
}

bool Inside(uint64_t base, uint64_t length, uint64_t from, uint64_t size) {
  return base >= from && base - from <= size && length <= size - (base - from);
}

void CheckVolumeHobs(fuzzcore::Core* core, const uint8_t* flash) {
  const HobRange range = HobRangeOf(core->record.HandoffHob);
  VOID* hob = core->record.HandoffHob;
  while (NextHobInRange(range, &hob) == EFI_SUCCESS) {
    const auto* h = static_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
    if (h->HobType != EFI_HOB_TYPE_FV && h->HobType != EFI_HOB_TYPE_FV2) continue;
    const auto* fv = static_cast<const EFI_HOB_FIRMWARE_VOLUME*>(hob);
    if (!Inside(fv->BaseAddress, fv->Length, (uintptr_t)flash, kFlash) && !core->InMemory(fv->BaseAddress, fv->Length))
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  static uint8_t* flash = MapFlash();
  static size_t last = kFlash;
  if (size < 4 + sizeof(EFI_FIRMWARE_VOLUME_HEADER) || size > kMaxInput) return 0;
  const size_t bytes = size - 4;
  const size_t span = (bytes + 7) & ~(size_t)7;
  const size_t start = kFlash - span;
  const size_t offset = (uint32_t)(data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24) % bytes & ~(size_t)7;
  // The boot volume's header lies below the top of the address space.
  if (span - offset < sizeof(EFI_FIRMWARE_VOLUME_HEADER)) return 0;
  memset(flash + (last < start ? last : start), 0xFF, kFlash - (last < start ? last : start));
  memcpy(flash + start, data + 4, bytes);
  last = start;
  // The real flash ends at 4 GiB: a boot volume claiming more than lies up to the flash's end
  // claims, here as there, to reach past the end of the address space.
  auto* boot = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(flash + start + offset);
  const uint64_t above = (1ull << 32) - (uintptr_t)(flash + kFlash);
  if (boot->FvLength > span - offset) {
    boot->FvLength = boot->FvLength > ~0ull - above ? ~0ull : boot->FvLength + above;
  }
  const EFI_PEI_SERVICES** ps = core->Start();
  RegisterBootFirmwareVolume(&core->record, boot);
  MoveEntriesIntoFlash(ps, flash);
  PreMemoryVolumePass(nullptr, ps);
  core->Install();
  PostMemoryVolumePass(nullptr, ps);
  HandOffVolumePass(nullptr, ps);
  CheckVolumeHobs(core, flash);
  return 0;
}
