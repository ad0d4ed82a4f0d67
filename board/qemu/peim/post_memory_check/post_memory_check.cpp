// Runs after memory (its dependency expression waits for the permanent-memory PPI and for
// the Stall PPI, which a later PEIM of the same volume installs) and checks what migration
// promised: this PEIM was loaded into memory and LastLoadedImagePpi describes that copy, and
// the services table and every service live in permanent memory, in the core's own copy.
#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "core/processor.h"
#include "pi/boot_mode.h"
#include "pi/loaded_image.h"

using namespace board;

namespace {

bool Inside(UINT64 Address, UINT64 Base, UINT64 Length) { return Address >= Base && Address - Base < Length; }

bool CheckLoadedImage(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, UINTN Self) {
  auto* image = static_cast<const LoadedImageRecord*>(FindPpiOrNull(PeiServices, &gLastLoadedImagePpiGuid));
  if (!image) {
    DebugLiteral("PostMemoryCheck: no LastLoadedImagePpi\n");
    return false;
  }
  DebugLiteral("PostMemoryCheck: LastLoadedImagePpi image 0x");
  DebugHexOf32((UINT32)image->ImageAddress);
  DebugLiteral(" size 0x");
  DebugHexOf32((UINT32)image->ImageSize);
  DebugLiteral(" file 0x");
  DebugHexOf32(image->FileHandle);
  bool ok = Inside(Self, image->ImageAddress, image->ImageSize) && image->FileHandle == (UINT32)(UINTN)FileHandle &&
            !InFlash(Self) && !InTemporaryRam(Self);
  if (ok) {
    DebugLiteral(": this PEIM, loaded into memory\n");
  } else {
    DebugLiteral(": not this PEIM's copy in memory\n");
  }
  return ok;
}

// The IDT left SEC's table for a copy in memory, with the services anchor in front of it,
// and this PEIM runs on a stack in permanent memory.
bool CheckIdtAndStack(const EFI_PEI_SERVICES** PeiServices, UINT64 Bottom, UINT64 Length) {
  IdtRegister idtr{};
  StoreIdtr(&idtr);
  UINT32 anchor = *(const volatile UINT32*)(UINTN)(idtr.Base - 4);
  UINTN stack = (UINTN)&idtr;
  DebugLiteral("PostMemoryCheck: IDT 0x");
  DebugHexOf32(idtr.Base);
  DebugLiteral(" (SEC's at 0x");
  DebugHexOf32(BOARD_IDT_BASE);
  DebugLiteral("), services anchor at 0x");
  DebugHexOf32(idtr.Base - 4);
  DebugLiteral(" holds 0x");
  DebugHexOf32(anchor);
  DebugLiteral(", stack 0x");
  DebugHexOf32((UINT32)stack);
  bool ok = idtr.Base != BOARD_IDT_BASE && Inside(idtr.Base, Bottom, Length) && anchor == (UINT32)(UINTN)PeiServices &&
            Inside(stack, Bottom, Length);
  if (ok) {
    DebugLiteral(": moved to permanent memory\n");
  } else {
    DebugLiteral(": not moved\n");
  }
  return ok;
}

bool CheckServices(const EFI_PEI_SERVICES** PeiServices) {
  VOID* hobList = nullptr;
  if ((*PeiServices)->GetHobList(PeiServices, &hobList) != EFI_SUCCESS) return false;
  auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(hobList);
  UINT64 bottom = handoff->EfiMemoryBottom, length = handoff->EfiMemoryTop - handoff->EfiMemoryBottom;
  if (!CheckIdtAndStack(PeiServices, bottom, length)) return false;
  UINTN table = (UINTN)*PeiServices, service = (UINTN)(*PeiServices)->InstallPpi;
  DebugLiteral("PostMemoryCheck: services table 0x");
  DebugHexOf32((UINT32)table);
  DebugLiteral(", InstallPpi 0x");
  DebugHexOf32((UINT32)service);
  DebugLiteral(", permanent memory 0x");
  DebugHexOf32((UINT32)bottom);
  DebugLiteral("-0x");
  DebugHexOf32((UINT32)handoff->EfiMemoryTop);
  // On an S3 resume the core, linked at its place in flash, runs on in place after migration.
  EFI_BOOT_MODE mode = EFI_BOOT_WITH_FULL_CONFIGURATION;
  (*PeiServices)->GetBootMode(PeiServices, &mode);
  const bool inPlace = mode == EFI_BOOT_ON_S3_RESUME && InFlash(service);
  bool ok = Inside(table, bottom, length) && (Inside(service, bottom, length) || inPlace) &&
            !InTemporaryRam((UINTN)PeiServices);
  if (!ok) {
    DebugLiteral(": still in flash or temporary RAM\n");
  } else if (inPlace) {
    DebugLiteral(": the core runs in place from flash, as on every S3 resume\n");
  } else {
    DebugLiteral(": the core runs from its copy in memory\n");
  }
  return ok;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI PostMemoryCheckEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                                  const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("PostMemoryCheck", (const void*)&PostMemoryCheckEntry);
  bool image = CheckLoadedImage(PeiServices, FileHandle, (UINTN)&PostMemoryCheckEntry);
  bool services = CheckServices(PeiServices);
  if (image && services) {
    Report(PeiServices, EFI_PROGRESS_CODE, BOARD_SC_MEMORY_CHECK_PASSED);
    return EFI_SUCCESS;
  }
  Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, BOARD_SC_MEMORY_CHECK_FAILED);
  return EFI_DEVICE_ERROR;
}
