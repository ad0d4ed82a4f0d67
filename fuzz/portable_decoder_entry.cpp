// The decoder as address-checked builds have it (the portable code path, no hand-written
// run loop), exported under a name of its own so that the native decoder harness can hold both
// builds of the same sources in one process.
#include "image/decompress.h"

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI PortableExpandCompressed(
    const VOID* Source, UINT32 SourceSize, VOID* Destination, UINT32 DestinationSize, VOID* Scratch,
    UINT32 ScratchSize) {
  return ExpandCompressed(Source, SourceSize, Destination, DestinationSize, Scratch, ScratchSize);
}
