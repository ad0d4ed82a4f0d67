// The read routine the loader uses for images in flash or memory. Its code is copied into a
// page and run there, so it touches nothing but its arguments: volatile accesses keep the
// compiler from turning the loop into a library call or vector code with constant pools.
#include "image/load_file.h"

EFI_STATUS EFIAPI ReadFromImageBuffer(VOID* ReadHandle, UINT32 FileOffset, UINT32* ReadSize, VOID* Buffer) {
  const ImageBuffer* Image = static_cast<const ImageBuffer*>(ReadHandle);
  UINT32 Available = FileOffset < Image->Size ? Image->Size - FileOffset : 0;
  UINT32 Count = *ReadSize < Available ? *ReadSize : Available;
  volatile UINT8* To = static_cast<volatile UINT8*>(Buffer);
  for (UINT32 i = 0; i < Count; i++) To[i] = static_cast<const volatile UINT8*>(Image->Base)[FileOffset + i];
  *ReadSize = Count;
  return EFI_SUCCESS;
}
