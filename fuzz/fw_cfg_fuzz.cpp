// libFuzzer harness: the fw_cfg directory reader and item reads against a simulated fw_cfg
// device whose items come from the input, through the simulated machine's ports.
//
// Input: byte 0 holds the device's features (bit 0 present, "QEMU" signature; bit 1 DMA;
// bit 2 DMA reports an error; bits 3-4 the name looked up); then the directory item's bytes (a big-endian count and
// 64-byte entries, as the device serves it; reads past an item give 0). Names are looked up
// and every file found is read through FwCfgRead into a heap block of exactly its size, at
// most 64 KiB, so that a read past it trips the address checker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/qemu/lib/fw_cfg.h"
#include "tests/sim/machine.h"

namespace {

constexpr UINT32 kMaxFile = 64 * 1024;

// Selector 0x510 (16-bit), data 0x511 (bytes of the selected item), DMA address 0x514
// (high) and 0x518 (low; writing it runs the request at that address).
class FwCfg : public sim::Device {
 public:
  uint32_t Read(uint16_t port, uint8_t) override {
    if (port != 0x511) return 0;
    const std::vector<uint8_t>& item = Item(selected_);
    return offset_ < item.size() ? item[offset_++] : 0;
  }
  void Write(uint16_t port, uint8_t, uint32_t value) override {
    if (port == 0x510) {
      selected_ = (uint16_t)value;
      offset_ = 0;
    } else if (port == 0x518) {
      RunDma(__builtin_bswap32(value));
    }
  }
  // Every file item holds the directory's bytes too.
  void Load(uint8_t Features, const uint8_t* bytes, size_t size) {
    features = Features;
    directory.assign(bytes, bytes + size);
    id_ = {(uint8_t)((features & 2) ? 3 : 1), 0, 0, 0};
    selected_ = 0;
    offset_ = 0;
  }
  uint8_t features = 0;
  std::vector<uint8_t> directory;

 private:
  const std::vector<uint8_t>& Item(uint16_t selector) {
    static const std::vector<uint8_t> none;
    if (!(features & 1)) return none;
    if (selector == 0x0000) return signature_;
    if (selector == 0x0001) return id_;
    return directory;
  }
  void RunDma(uint32_t address) {
    uint32_t request[4];
    memcpy(request, reinterpret_cast<void*>((uintptr_t)address), sizeof request);
    const uint32_t control = __builtin_bswap32(request[0]), length = __builtin_bswap32(request[1]);
    auto* out = reinterpret_cast<uint8_t*>((uintptr_t)__builtin_bswap32(request[3]));
    if (control & 8) {
      selected_ = (uint16_t)(control >> 16);
      offset_ = 0;
    }
    if (features & 4) {
      request[0] = __builtin_bswap32(1);
    } else {
      for (uint32_t i = 0; i < length; i++) out[i] = (uint8_t)Read(0x511, 1);
      request[0] = 0;
    }
    memcpy(reinterpret_cast<void*>((uintptr_t)address), request, sizeof request);
  }
  uint16_t selected_ = 0;
  size_t offset_ = 0;
  const std::vector<uint8_t> signature_ = {'Q', 'E', 'M', 'U'};
  std::vector<uint8_t> id_;
};

void FindAndRead(const char* name) {
  board::FwCfgFile file{};
  if (board::FwCfgFindFile(name, &file) != EFI_SUCCESS) return;
  const UINT32 size = file.Size < kMaxFile ? file.Size : kMaxFile;
  auto* buffer = static_cast<uint8_t*>(malloc(size ? size : 1));
  board::FwCfgRead(file.Selector, buffer, size);
  free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FwCfg* device = [] {
    auto* d = new FwCfg();
    sim::Machine::Get().Attach(0x510, 0x51B, d);
    sim::Machine::Get().tracing = false;  // a directory may take a million port reads
    return d;
  }();
  if (size < 1 || size > 64 * 1024) return 0;
  device->Load(data[0], data + 1, size - 1);
  static const char* const kNames[] = {"etc/e820", "opt/recovery.img", "", "etc/e820\x01"};
  FindAndRead(kNames[(data[0] >> 3) & 3]);
  return 0;
}
