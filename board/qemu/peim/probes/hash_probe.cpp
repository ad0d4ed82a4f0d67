// Hash probe: runs BearSSL's SHA-1, SHA-256, SHA-384 and SHA-512, as the firmware build
// compiles them, in place from flash, and prints the digests of "abc" for the scenario to
// compare with the published test vectors.
#include <bearssl_hash.h>

#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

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

}  // namespace

extern "C" EFI_STATUS EFIAPI HashProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  AnnounceRunning("HashProbe", (const void*)&HashProbeEntry);
  HashAndPrint("sha1", &br_sha1_vtable);
  HashAndPrint("sha256", &br_sha256_vtable);
  HashAndPrint("sha384", &br_sha384_vtable);
  HashAndPrint("sha512", &br_sha512_vtable);
  return EFI_SUCCESS;
}
