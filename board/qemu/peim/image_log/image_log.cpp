// The image log: from the start of dispatch on, one line for every image the core loads, told
// by a callback on the core's LastLoadedImagePpi. The core's own reload into permanent memory
// at migration gets a line of its own, so the boot log shows the migration as it happens.
// The PEIM runs in place before memory; its notify descriptor and callback stay in flash,
// which stays mapped after migration, so the callback serves the core's copy in memory too.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/core/ui_name.h"
#include "pi/firmware_file.h"
#include "pi/loaded_image.h"

using namespace board;

namespace {

EFI_FV_FILETYPE FileTypeOf(const EFI_PEI_SERVICES** PeiServices, UINT32 File) {
  EFI_FV_FILE_INFO info{};
  if ((*PeiServices)->FfsGetFileInfo((EFI_PEI_FILE_HANDLE)(UINTN)File, &info) != EFI_SUCCESS) return 0;
  return info.FileType;
}

// Text and eight hex digits into a line on the stack; the line's tail goes out as one piece,
// where a piece at a time costs a call and a string output each.
char* PutText(char* At, const char* Text) {
  while (*Text != 0) *At++ = *Text++;
  return At;
}

char* PutHex32(char* At, UINT32 Value) {
  for (UINT32 i = 8; i-- > 0; Value >>= 4) At[i] = "0123456789ABCDEF"[Value & 0xF];
  return At + 8;
}

// " at 0x..., 0x... bytes (from its file at 0x...)"
void PrintPlace(const LoadedImageRecord& Image) {
  char text[64];
  char* at = PutHex32(PutText(text, " at 0x"), (UINT32)Image.ImageAddress);
  at = PutText(PutHex32(PutText(at, ", 0x"), (UINT32)Image.ImageSize), " bytes (from its file at 0x");
  at = PutText(PutHex32(at, Image.FileHandle), ")");
  DebugBytes(text, (UINTN)(at - text));
}

// Callback on LastLoadedImagePpi: EFI_SUCCESS always; the log is all it does.
EFI_STATUS EFIAPI OnImageLoaded(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* Ppi) {
  const LoadedImageRecord& image = *static_cast<const LoadedImageRecord*>(Ppi);
  DebugText("ImageLog: ");
  if (FileTypeOf(PeiServices, image.FileHandle) == EFI_FV_FILETYPE_PEI_CORE) {
    DebugText(InFlash((UINTN)image.ImageAddress) ? "core in place" : "core reloaded into memory");
  } else {
    PrintUiName(PeiServices, (EFI_PEI_FILE_HANDLE)(UINTN)image.FileHandle);
    DebugText(InFlash((UINTN)image.ImageAddress) ? " in place" : " loaded into memory");
  }
  PrintPlace(image);
  WriteStamp(DebugBytes, InstructionStamp());
  DebugChar('\n');
  return EFI_SUCCESS;
}

const EFI_PEI_NOTIFY_DESCRIPTOR kImageLoadedNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gLastLoadedImagePpiGuid,
    OnImageLoaded};

}  // namespace

extern "C" EFI_STATUS EFIAPI ImageLogEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("ImageLog", (const void*)&ImageLogEntry);
  return (*PeiServices)->NotifyPpi(PeiServices, &kImageLoadedNotify);
}
