// libFuzzer harness: the input as the last bytes of a 16 MiB recovery image, from a multiple
// of 8 on (the rest zero, a no-access page right after the image), handed to the hand-off pass with a capsule loaded: the
// layout-file search from the top, the image's entries, the volumes they name (FV HOBs and
// the capsule filter's file walk) and nested volume images in stored and compressed
// sections. Every read must stay inside the image and every walk must end, with and without
// the vector search (the simulated processor's CPUID says which). The input is
// also read as a layout file of its own length, from a heap block of exactly that size.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/hob_list.h"
#include "fuzz/fuzz_core.h"
#include "pi/recovery_capsule.h"
#include "recovery/handoff_pass.h"
#include "recovery/layout_table.h"
#include "tests/sim/machine.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr size_t kPage = 4096;

uint8_t* MapImage() {
  void* p = mmap(nullptr, RECOVERY_IMAGE_SIZE + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  auto* image = static_cast<uint8_t*>(p);
  if (mprotect(image + RECOVERY_IMAGE_SIZE, kPage, PROT_NONE) != 0) abort();
  return image;
}

void ReadAsLayoutFile(const uint8_t* data, size_t size) {
  auto* file = static_cast<uint8_t*>(malloc(size));
  memcpy(file, data, size);
  LayoutTable table{};
  if (ReadLayoutTable(file, (UINT32)size, &table) == EFI_SUCCESS &&
      (const uint8_t*)(table.Entries + table.Count + 1) > file + size)
    abort();  // the terminating entry must lie inside the file
  free(file);
}

void LoadCapsule(const EFI_PEI_SERVICES** ps, const uint8_t* image) {
  VOID* hob = nullptr;
  if (CreateHob(ps, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(RecoveryCapsuleHob), &hob) != EFI_SUCCESS) abort();
  auto* capsule = static_cast<RecoveryCapsuleHob*>(hob);
  capsule->Header.Name = RECOVERY_CAPSULE_HOB_GUID;
  capsule->CapsuleAddress = (uintptr_t)image;
  capsule->Failed = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  static uint8_t* image = MapImage();
  static size_t last = RECOVERY_IMAGE_SIZE;
  if (size == 0 || size > kMaxInput) return 0;
  // Volumes lie on multiples of 8, so the input starts on one: a seed's offsets stay valid.
  const size_t start = (RECOVERY_IMAGE_SIZE - size) & ~(size_t)7;
  memset(image + last, 0, RECOVERY_IMAGE_SIZE - last);
  memcpy(image + start, data, size);
  last = start;
  ReadAsLayoutFile(data, size);
  const EFI_PEI_SERVICES** ps = core->Start();
  core->Install();
  LoadCapsule(ps, image);
  // Both forms of the layout-file search: on inputs of even length the processor offers SSE2,
  // so 256-byte rounds are compared in vector registers, up to the no-access page.
  sim::Machine::Get().cpuid[{1u, 0u}] = {0, 0, 0, (size & 1) != 0 ? 0u : 7u << 24};
  const EFI_STATUS status = HandOffVolumePass(image, ps);
  if (status != EFI_SUCCESS && status != EFI_NOT_FOUND) abort();
  return 0;
}
