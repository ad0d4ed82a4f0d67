// The decoder's boot-free guest: QEMU runs this image as its firmware under -icount
// shift=0, where the time-stamp counter advances by one per instruction. The streams lie
// in the image below the code, listed by a directory just under it. For each it prints
// "decode N: S instructions for B bytes" (S 0 when the decode failed) on the debug console,
// then ends QEMU through its exit device.
#include "bench/guest/guest_layout.h"
#include "core/string_ops.h"
#include "image/decompress.h"

namespace {

// The directory the bench writes at GUEST_DIRECTORY: a count, then each stream's address
// and size.
struct Stream {
  UINT32 Address, Size;
};

constexpr UINT16 kDebugConsole = 0xE9;
constexpr UINT16 kExitPort = 0xF4;
UINT8* const kOutput = reinterpret_cast<UINT8*>(0x1000000);
VOID* const kScratch = reinterpret_cast<VOID*>(0x100000);

void Out8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }

UINT64 Tsc() {
  UINT32 lo, hi;
  __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
  return (static_cast<UINT64>(hi) << 32) | lo;
}

void Print(const char* s) {
  while (*s != 0) Out8(kDebugConsole, static_cast<UINT8>(*s++));
}

void PrintNumber(UINT32 v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) Out8(kDebugConsole, static_cast<UINT8>(digits[--n]));
}

void Decode(UINT32 Index, const Stream& m) {
  const VOID* src = reinterpret_cast<const VOID*>(static_cast<UINTN>(m.Address));
  UINT32 size = m.Size, out = 0, scratch = 0;
  UINT32 cost = 0;
  if (!EfiError(GetCompressedInfo(src, size, &out, &scratch))) {
    UINT64 t0 = Tsc();
    EFI_STATUS s = ExpandCompressed(src, size, kOutput, out, kScratch, scratch);
    UINT64 t1 = Tsc();
    cost = EfiError(s) ? 0 : static_cast<UINT32>(t1 - t0);
  }
  Print("decode ");
  PrintNumber(Index);
  Print(": ");
  PrintNumber(cost);
  Print(" instructions for ");
  PrintNumber(out);
  Print(" bytes\n");
}

}  // namespace

extern "C" void GuestMain() {
  const UINT32* dir = reinterpret_cast<const UINT32*>(static_cast<UINTN>(GUEST_DIRECTORY));
  const Stream* streams = reinterpret_cast<const Stream*>(dir + 1);
  for (UINT32 i = 0; i < dir[0] && i < 64; ++i) Decode(i, streams[i]);
  Print("guest done\n");
  Out8(kExitPort, 0);
}

// The core's own string routines, so that a call the compiler makes costs what it costs
// in the firmware.
extern "C" void* memset(void* d, int c, UINTN n) {
  StringFill(static_cast<UINT8*>(d), static_cast<UINT8>(c), n);
  return d;
}

extern "C" void* memcpy(void* d, const void* s, UINTN n) {
  StringCopyUp(static_cast<UINT8*>(d), static_cast<const UINT8*>(s), n);
  return d;
}
