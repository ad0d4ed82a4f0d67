// Hash probe: runs BearSSL's SHA-1, SHA-256, SHA-384 and SHA-512, as the firmware build
// compiles them, in place from flash, and prints the digests of "abc" for the scenario to
// compare with the published test vectors, then the cost of SHA-256 per byte.
#include <bearssl_hash.h>

#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "core/processor.h"

using namespace board;

namespace {

constexpr char kMessage[] = "abc";
constexpr size_t kMessageLength = sizeof kMessage - 1;

void PrintDigest(const char* Name, const UINT8* Digest, size_t Size) {
  DebugText("HashProbe: ");
  DebugText(Name);
  DebugText("(abc) ");
  for (size_t i = 0; i < Size; ++i) DebugHex(Digest[i], 2);
  DebugText("\n");
}

// One class of BearSSL's hash interface, its context on the stack.
void HashAndPrint(const char* Name, const br_hash_class* Class) {
  br_hash_compat_context context;
  UINT8 digest[64];
  Class->init(&context.vtable);
  Class->update(&context.vtable, kMessage, kMessageLength);
  Class->out(&context.vtable, digest);
  PrintDigest(Name, digest, (Class->desc >> BR_HASHDESC_OUT_OFF) & BR_HASHDESC_OUT_MASK);
}

// SHA-256 over the top 64 KiB of the flash, read in place: the guest's instructions per byte
// (under -icount the time-stamp counter counts instructions), for make bench.
void TimeSha256() {
  constexpr UINTN kBase = 0xFFFF0000, kSize = 0x10000;
  br_sha256_context context;
  UINT8 digest[32];
  const UINT64 start = ReadTsc();
  br_sha256_init(&context);
  br_sha256_update(&context, reinterpret_cast<const void*>(kBase), kSize);
  br_sha256_out(&context, digest);
  const UINT64 spent = ReadTsc() - start;
  DebugText("HashProbe: sha256 over 65536 bytes of flash in ");
  DebugDecimal(spent);
  DebugText(" instructions: ");
  DebugDecimal(spent / kSize);
  DebugChar('.');
  DebugDecimal(spent * 10 / kSize % 10);
  DebugText(" instructions/byte\n");
}

}  // namespace

extern "C" EFI_STATUS EFIAPI HashProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  AnnounceRunning("HashProbe", (const void*)&HashProbeEntry);
  HashAndPrint("sha1", &br_sha1_vtable);
  HashAndPrint("sha256", &br_sha256_vtable);
  HashAndPrint("sha384", &br_sha384_vtable);
  HashAndPrint("sha512", &br_sha512_vtable);
  TimeSha256();
  return EFI_SUCCESS;
}
