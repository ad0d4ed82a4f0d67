// The image log: from the start of dispatch on, one line for every image the core loads, told
// by a callback on the core's LastLoadedImagePpi. The core's own reload into permanent memory
// at migration gets a line of its own, so the boot log shows the migration as it happens.
// The PEIM runs in place before memory; its notify descriptor and callback stay in flash,
// which stays mapped after migration, so the callback serves the core's copy in memory too.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/line_text.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/core/ui_section.h"
#include "pi/firmware_file.h"
#include "pi/loaded_image.h"

using namespace board;

namespace {

// Two hex digits a byte, so that a 32-bit value is four lookups: the PEIM's own table, kept
// out of the core.
struct HexPairs {
  char Digits[256][2];
};
constexpr HexPairs MakeHexPairs() {
  HexPairs t{};
  for (UINT32 i = 0; i < 256; ++i) {
    t.Digits[i][0] = "0123456789ABCDEF"[i >> 4];
    t.Digits[i][1] = "0123456789ABCDEF"[i & 0xF];
  }
  return t;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

char* PutHex32(char* At, UINT32 Value) {
  for (UINT32 i = 4; i-- > 0; Value >>= 8) __builtin_memcpy(At + 2 * i, kHexPairs.Digits[Value & 0xFF], 2);
  return At + 8;
}

// The file's name as the status listener prints it, put at At; 0 chars for a file without one.
UINT32 PutName(char* At, const EFI_FV_FILE_INFO& File) {
  UINT32 chars = 0;
  const UINT8* name = File.Buffer != nullptr ? FindUiName(File.Buffer, File.BufferSize, &chars) : nullptr;
  return name != nullptr ? (UINT32)(PutUcs2Name(At, name, chars) - At) : 0;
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
