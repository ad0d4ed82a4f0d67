// The one symbol the firmware-flags build of the decoder exports to the benchmark, under a
// name of its own so that it cannot bind to the copy linked into the benchmark itself.
#include "image/decompress.h"

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI BenchExpandCompressed(
    const VOID* Source, UINT32 SourceSize, VOID* Destination, UINT32 DestinationSize, VOID* Scratch,
    UINT32 ScratchSize) {
  return ExpandCompressed(Source, SourceSize, Destination, DestinationSize, Scratch, ScratchSize);
}
