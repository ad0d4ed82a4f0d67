// The read routine the loader uses for images in flash or memory. Its code is copied into a
// page and run there, so it touches nothing but its arguments and calls nothing: the copy
// is inline string instructions, which need no constant and no library routine.
#include "core/string_ops.h"
#include "image/load_file.h"

EFI_STATUS EFIAPI ReadFromImageBuffer(VOID* ReadHandle, UINT32 FileOffset, UINT32* ReadSize, VOID* Buffer) {
  const ImageBuffer* Image = static_cast<const ImageBuffer*>(ReadHandle);
  UINT32 Available = FileOffset < Image->Size ? Image->Size - FileOffset : 0;
  UINT32 Count = *ReadSize < Available ? *ReadSize : Available;
  // An offset past the image copies nothing, and forms no pointer past it either.
  if (Count != 0) StringCopyUp(static_cast<UINT8*>(Buffer), static_cast<const UINT8*>(Image->Base) + FileOffset, Count);
  *ReadSize = Count;
  return EFI_SUCCESS;
}
