#include "board/qemu/core/status_names.h"

namespace board {

namespace {

struct StatusText {
  EFI_STATUS Value;
  const char* Name;
};

const StatusText kStatuses[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_NOT_AVAILABLE_YET, "EFI_NOT_AVAILABLE_YET"},
};

}  // namespace

const char* EfiStatusName(EFI_STATUS Status) {
  for (const StatusText& s : kStatuses)
    if (s.Value == Status) return s.Name;
  return nullptr;
}

void WriteStatus(TextWriter Out, EFI_STATUS Status) {
  WriteText(Out, "0x");
  WriteHex(Out, Status, 8);
  const char* name = EfiStatusName(Status);
  if (name == nullptr) return;
  WriteText(Out, " (");
  WriteText(Out, name);
  WriteText(Out, ")");
}

}  // namespace board
