// The image log: from the start of dispatch on, one line for every image the core loads, told
// by a callback on the core's LastLoadedImagePpi. The core's own reload into permanent memory
// at migration gets a line of its own, so the boot log shows the migration as it happens.
// The PEIM runs in place before memory; its notify descriptor and callback stay in flash,
// which stays mapped after migration, so the callback serves the core's copy in memory too.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/core/ui_section.h"
#include "pi/firmware_file.h"
#include "pi/loaded_image.h"
#include "core/string_ops.h"

using namespace board;

namespace {

// A literal's characters, its terminating zero left out, with one string move.
template <UINTN N>
char* Put(char* At, const char (&Text)[N]) {
  StringCopyUp(reinterpret_cast<UINT8*>(At), reinterpret_cast<const UINT8*>(Text), N - 1);
  return At + N - 1;
}

char* PutHex32(char* At, UINT32 Value) {
  for (UINT32 i = 8; i-- > 0; Value >>= 4) At[i] = "0123456789ABCDEF"[Value & 0xF];
  return At + 8;
}

// The file's name as the status listener prints it (ui_name.cpp), put at At; 0 chars for a
// file without one.
UINT32 PutName(char* At, const EFI_FV_FILE_INFO& File) {
  UINT32 chars = 0;
  const UINT8* name = File.Buffer != nullptr ? FindUiName(File.Buffer, File.BufferSize, &chars) : nullptr;
  UINT32 printed = 0;
  for (; name != nullptr && printed < chars; printed++) {
    UINT16 c = name[2 * printed] | (UINT16)(name[2 * printed + 1] << 8);
    if (c == 0) break;
    At[printed] = c >= 0x20 && c < 0x7F ? (char)c : '?';
  }
  return printed;
}

// What the image is: "core in place", "NAME loaded into memory", ...
char* PutWhat(char* At, const EFI_FV_FILE_INFO& File, bool Found, bool InPlace) {
  if (Found && File.FileType == EFI_FV_FILETYPE_PEI_CORE)
    return InPlace ? Put(At, "core in place") : Put(At, "core reloaded into memory");
  const UINT32 chars = Found ? PutName(At, File) : 0;
  At = chars != 0 ? At + chars : Put(At, "a file without a name");
  return InPlace ? Put(At, " in place") : Put(At, " loaded into memory");
}

// " at 0x..., 0x... bytes (from its file at 0x...)"
char* PutPlace(char* At, const LoadedImageRecord& Image) {
  At = PutHex32(Put(At, " at 0x"), (UINT32)Image.ImageAddress);
  At = Put(PutHex32(Put(At, ", 0x"), (UINT32)Image.ImageSize), " bytes (from its file at 0x");
  return Put(PutHex32(At, Image.FileHandle), ")");
}

// Callback on LastLoadedImagePpi: EFI_SUCCESS always; the log is all it does. The file is
// looked up once for its type and its name, and the line is put together whole on the stack
// and goes out as one string output.
EFI_STATUS EFIAPI OnImageLoaded(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* Ppi) {
  const LoadedImageRecord& image = *static_cast<const LoadedImageRecord*>(Ppi);
  EFI_FV_FILE_INFO file{};
  const bool found =
      (*PeiServices)->FfsGetFileInfo((EFI_PEI_FILE_HANDLE)(UINTN)image.FileHandle, &file) == EFI_SUCCESS;
  char text[16 + kMaxUiNameChars + 32 + 64 + kStampChars];
  char* at = PutWhat(Put(text, "ImageLog: "), file, found, InFlash((UINTN)image.ImageAddress));
  at = PutStamp(PutPlace(at, image), InstructionStamp());
  *at++ = '\n';
  DebugBytes(text, (UINTN)(at - text));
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
