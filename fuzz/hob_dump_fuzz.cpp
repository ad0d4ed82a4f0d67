// libFuzzer harness: the DXE stand-in's HOB dump and its GUID-HOB decoders on the host, their
// console writes going to a simulated debug port.
//
// Input: byte 0 chooses the run: below 0xF0 the rest is the HOB list after a hand-off HOB
// (the list is a heap block of exactly the two, its end and free-memory bottom at the block's
// end, unless bit 0 of byte 0 moves the recorded end into the input), from 0xF0 on the rest
// is the data of one GUID HOB handed to decoder (byte 0 - 0xF0) in a heap block of exactly
// its size. A read past either block trips the address checker; the dump must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/qemu/board_map.h"
#include "board/qemu/dxe/guid_hob_decoders.h"
#include "board/qemu/dxe/hob_dump.h"
#include "pi/hob.h"
#include "tests/sim/machine.h"

namespace {

constexpr size_t kMaxList = 16 * 1024;

class Console : public sim::Device {
 public:
  uint32_t Read(uint16_t, uint8_t) override { return 0; }
  void Write(uint16_t, uint8_t, uint32_t) override {}
};

using Decoder = void (*)(const UINT8*, UINT32);
constexpr Decoder kDecoders[] = {dxe::DecodeMemoryTypes,      dxe::DecodeFlashLayout,    dxe::DecodeErrorStatusCode,
                                 dxe::DecodeRecoveryCapsule, dxe::DecodeShadowCallback, dxe::DecodePmStatus,
                                 dxe::DecodeCmos};

void DumpList(const uint8_t* data, size_t size, bool endInside) {
  const size_t total = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + size;
  auto* list = static_cast<uint8_t*>(malloc(total));
  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof handoff, 0};
  handoff.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  handoff.EfiFreeMemoryBottom = (uintptr_t)list + total;
  handoff.EfiEndOfHobList = handoff.EfiFreeMemoryBottom - (size >= 8 ? 8 : 0);
  // The recorded end anywhere in the input, as a damaged hand-off HOB may have it.
  if (endInside && size >= 2) handoff.EfiEndOfHobList = (uintptr_t)list + sizeof handoff + (data[0] | data[1] << 8) % size;
  memcpy(list, &handoff, sizeof handoff);
  if (size != 0) memcpy(list + sizeof handoff, data, size);
  dxe::DumpHobList(list);
  free(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console* console = [] {
    auto* c = new Console();
    sim::Machine::Get().Reset();
    sim::Machine::Get().Attach(BOARD_DEBUG_PORT, BOARD_DEBUG_PORT, c);
    return c;
  }();
  (void)console;
  if (size < 1 || size > kMaxList + 1) return 0;
  sim::Machine::Get().trace.clear();
  const size_t decoders = sizeof kDecoders / sizeof kDecoders[0];
  if (data[0] >= 0xF0 && data[0] - 0xF0u < decoders) {
    const size_t length = size - 1;
    auto* copy = static_cast<UINT8*>(malloc(length ? length : 1));
    if (length) memcpy(copy, data + 1, length);
    kDecoders[data[0] - 0xF0](copy, (UINT32)length);
    free(copy);
    return 0;
  }
  DumpList(data + 1, size - 1, (data[0] & 1) != 0);
  return 0;
}
