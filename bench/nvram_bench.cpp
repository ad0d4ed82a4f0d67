// Variable lookup cost: a board-size store filled with small variables, the last one and a
// missing one looked up, as time per record walked; a plain memchr over the same bytes is
// the limit a walk that reads every byte could reach. The walk itself is a chain of
// dependent loads (each header gives the next one's place), so it runs at the memory
// latency of the store rather than at its bandwidth.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "nvram/store_lookup.h"
#include "tools/fwimage/lib/nvram_store.h"

namespace {

using Clock = std::chrono::steady_clock;

const EFI_GUID kVendor = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

std::u16string Name(unsigned i) {
  char text[16];
  std::snprintf(text, sizeof(text), "Var%05u", i);
  return std::u16string(text, text + std::strlen(text));
}

// Records of 156 data bytes under a full GUID with a UTF-16 name: 196 bytes each, some
// 2,000 of them in the store.
fwimage::NvramStoreWriter FullStore(unsigned* count) {
  fwimage::NvramStoreWriter w({NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE}, false, {});
  fwimage::NvramRecordSpec r = fwimage::NvramVariable(u"", kVendor, fwimage::Bytes(156, 0x5A));
  for (*count = 0;; ++*count) {
    r.name = Name(*count);
    if (w.Next() + fwimage::EncodeNvramRecord(r).size() + 8 > w.LogicalLength()) return w;
    w.Place(r);
  }
}

// The best of several rounds, in nanoseconds per call.
double Time(const std::function<void()>& call, int calls) {
  double best = 1e30;
  for (int round = 0; round < 7; round++) {
    auto start = Clock::now();
    for (int i = 0; i < calls; i++) call();
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
  }
  return best;
}

}  // namespace

int main() {
  unsigned count = 0;
  fwimage::NvramStoreWriter w = FullStore(&count);
  const fwimage::Bytes& store = w.Store();
  const nvram::StoreView view = {store.data(), NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};
  const std::u16string last = Name(count - 1), missing = u"Missing";
  UINT8 data[156];
  EFI_STATUS status = 0;
  auto lookup = [&](const std::u16string& name) {
    return [&, name] {
      UINT32 size = sizeof(data);
      status |= nvram::LookupVariable(view, name.c_str(), &kVendor, nullptr, &size, data);
    };
  };
  const double lastNs = Time(lookup(last), 200), missingNs = Time(lookup(missing), 200);
  if (status != EFI_NOT_FOUND) std::printf("nvram_bench: the last lookup failed or the missing one succeeded\n");
  volatile const void* found = nullptr;
  const double chrNs = Time([&] { found = std::memchr(store.data(), 0x01, w.Physical(w.Next())); }, 200);
  (void)found;
  std::printf("NVRAM lookup, %u records of %zu bytes (%u KiB of the %u KiB store), 32-bit:\n", count,
              store.size() ? (size_t)w.Next() / count : 0, w.Next() / 1024, (unsigned)store.size() / 1024);
  std::printf("  last variable     %9.1f us   %6.2f ns per record walked\n", lastNs / 1000, lastNs / count);
  std::printf("  missing variable  %9.1f us   %6.2f ns per record walked\n", missingNs / 1000, missingNs / count);
  std::printf("  memchr, same bytes%9.1f us   %6.2f ns per record's bytes (the limit)\n", chrNs / 1000, chrNs / count);
  return 0;
}
