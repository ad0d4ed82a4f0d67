// libFuzzer harness: the decoder as the firmware runs it, its hand-written 32-bit loop
// included, which the address checker cannot see into (its builds take the portable
// loop). Every buffer ends where an inaccessible page begins, so a read past the source or
// a write past the destination or the work area faults. The bytes are decoded as a stream,
// then sent through the encoder in both forms and must come back unchanged. On every
// stream, bad ones too, the status and the output must equal the portable loop's (the same
// sources built as the checked builds are, in a shared object of their own). A second
// build runs the held loop of 32-bit host builds (DECOMPRESS_HELD_LOOP) in its place.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"

extern "C" EFI_STATUS EFIAPI PortableExpandCompressed(const VOID* Source, UINT32 SourceSize, VOID* Destination,
                                                      UINT32 DestinationSize, VOID* Scratch, UINT32 ScratchSize);

namespace {

constexpr size_t kPage = 4096;
constexpr uint32_t kMaxOutput = 1u << 16;

// Size bytes that end at an inaccessible page.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size) : total_(((size + kPage - 1) & ~(kPage - 1)) + kPage) {
    void* p = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    base_ = static_cast<uint8_t*>(p);
    if (mprotect(base_ + total_ - kPage, kPage, PROT_NONE) != 0) abort();
    data_ = base_ + total_ - kPage - size;
  }
  ~GuardedBuffer() { munmap(base_, total_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint8_t* data() { return data_; }

 private:
  size_t total_;
  uint8_t* base_;
  uint8_t* data_;
};

// Decodes Stream with each buffer against a guard page; the status, and the output in Out
// (DestinationSize bytes) when Out is given.
EFI_STATUS DecodeGuarded(const uint8_t* stream, size_t size, uint32_t destSize, uint8_t* out) {
  GuardedBuffer src(size), dest(destSize), scratch(DECOMPRESS_SCRATCH_SIZE);
  if (size != 0) memcpy(src.data(), stream, size);
  EFI_STATUS s = ExpandCompressed(src.data(), (UINT32)size, dest.data(), destSize, scratch.data(),
                                  DECOMPRESS_SCRATCH_SIZE);
  if (out != nullptr && destSize != 0) memcpy(out, dest.data(), destSize);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UINT32 destSize = 0, scratchSize = 0;
  if (!EfiError(GetCompressedInfo(data, (UINT32)size, &destSize, &scratchSize)) && destSize <= kMaxOutput) {
    fwimage::Bytes out(destSize + 1), portable(destSize + 1);
    EFI_STATUS s = DecodeGuarded(data, size, destSize, out.data());
    if (s != EFI_SUCCESS && s != EFI_INVALID_PARAMETER) abort();
    std::vector<uint32_t> scratch(DECOMPRESS_SCRATCH_SIZE / 4, 0xA5A5A5A5u);
    if (PortableExpandCompressed(data, (UINT32)size, portable.data(), destSize, scratch.data(),
                                 DECOMPRESS_SCRATCH_SIZE) != s ||
        (s == EFI_SUCCESS && memcmp(out.data(), portable.data(), destSize) != 0)) {
      abort();
    }
  }
  fwimage::Bytes input(data, data + size);
  for (auto form : {fwimage::PositionBits::Five, fwimage::PositionBits::Four}) {
    fwimage::Bytes stream = fwimage::Compress(input, form);
    fwimage::Bytes out(size);
    if (DecodeGuarded(stream.data(), stream.size(), (uint32_t)size, out.data()) != EFI_SUCCESS || out != input) {
      abort();
    }
  }
  return 0;
}
