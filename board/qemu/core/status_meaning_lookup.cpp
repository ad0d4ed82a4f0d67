// The meaning of a status value, read from the board's meanings file in the boot volume
// (board/qemu/lib/status_meanings_file.h), and the names of the type and severity bytes.
#include "board/qemu/board_map.h"
#include "board/qemu/core/status_meaning.h"
#include "board/qemu/lib/status_meanings_file.h"
#include "core/file_walk.h"
#include "core/mem.h"
#include "pi/firmware_file.h"
#include "pi/sec_handoff.h"

namespace board {

namespace {

// Where the meanings file's data lies. The core runs from ROM before memory and keeps no
// state of its own, so the place is kept in low RAM, found at the first report. Low RAM
// survives a reset without a power cycle; an earlier boot's place then names the same flash.
volatile UINT32* Place() { return reinterpret_cast<volatile UINT32*>((UINTN)BOARD_STATUS_MEANINGS); }

// Whether Length bytes at Base are a meanings file whose records and texts lie inside it:
// every text then ends at the latest at the file's last byte, a zero, and a PPI name's GUID
// comes before that byte.
bool WellFormed(const UINT8* Base, UINT32 Length) {
  if (Length < sizeof(StatusMeaningsHeader) || Base[Length - 1] != 0) return false;
  const auto* header = reinterpret_cast<const StatusMeaningsHeader*>(Base);
  const UINT32 room = (Length - sizeof *header) / sizeof(StatusMeaningRecord);
  if (header->Signature != kStatusMeaningsSignature || header->Count > room || header->NameCount > room - header->Count)
    return false;
  const auto* records = reinterpret_cast<const StatusMeaningRecord*>(header + 1);
  for (UINT32 i = 0; i < header->Count + header->NameCount; ++i) {
    // A file with a record is at least 20 bytes long, so Length - 16 does not wrap.
    const UINT32 guid = records[i].Type == kStatusMeaningPpiName ? sizeof(EFI_GUID) : 0;
    if (records[i].Text >= Length - guid) return false;
  }
  return true;
}

// The meanings file of the boot volume SEC handed to the core, or null.
const StatusMeaningsHeader* FindMeanings() {
  const UINT32 place = *Place();
  if (place >= BOARD_FLASH_BASE && place <= 0u - sizeof(StatusMeaningsHeader) &&
      reinterpret_cast<const StatusMeaningsHeader*>((UINTN)place)->Signature == kStatusMeaningsSignature)
    return reinterpret_cast<const StatusMeaningsHeader*>((UINTN)place);
  const auto* handoff = reinterpret_cast<const EFI_SEC_PEI_HAND_OFF*>((UINTN)BOARD_SEC_HANDOFF);
  const auto* volume = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(handoff->BootFirmwareVolumeBase);
  EFI_PEI_FILE_HANDLE file = nullptr;
  if (volume == nullptr || WalkFiles(volume, &gBoardStatusMeaningsFileGuid, 0, &file, nullptr) != EFI_SUCCESS)
    return nullptr;
  const auto* header = static_cast<const UnalignedFfsFileHeader*>(file);
  const UINT32 size = FfsFileSize(header);
  if (header->Type != EFI_FV_FILETYPE_RAW || size < sizeof(EFI_FFS_FILE_HEADER)) return nullptr;
  const UINT8* data = static_cast<const UINT8*>(file) + sizeof(EFI_FFS_FILE_HEADER);
  const UINT32 length = size - (UINT32)sizeof(EFI_FFS_FILE_HEADER);
  if (!WellFormed(data, length)) return nullptr;
  *Place() = (UINT32)(UINTN)data;
  return reinterpret_cast<const StatusMeaningsHeader*>(data);
}

// The text of the first name record of Type and Value, or null.
const char* FindName(UINT8 Type, UINT32 Value) {
  const StatusMeaningsHeader* file = FindMeanings();
  if (file == nullptr) return nullptr;
  const auto* records = reinterpret_cast<const StatusMeaningRecord*>(file + 1);
  for (UINT32 i = file->Count; i < file->Count + file->NameCount; ++i)
    if (records[i].Value == Value && records[i].Type == Type)
      return reinterpret_cast<const char*>(file) + records[i].Text;
  return nullptr;
}

}  // namespace

const char* StatusValueName(EFI_STATUS Status) { return FindName(kStatusMeaningStatusName, (UINT32)Status); }

const char* PpiName(const EFI_GUID& Guid) {
  const StatusMeaningsHeader* file = FindMeanings();
  if (file == nullptr) return nullptr;
  const auto* records = reinterpret_cast<const StatusMeaningRecord*>(file + 1);
  for (UINT32 i = file->Count; i < file->Count + file->NameCount; ++i) {
    if (records[i].Value != Guid.Data1 || records[i].Type != kStatusMeaningPpiName) continue;
    const char* text = reinterpret_cast<const char*>(file) + records[i].Text;
    if (GuidEquals(reinterpret_cast<const EFI_GUID*>(text), &Guid)) return text + sizeof(EFI_GUID);
  }
  return nullptr;
}

const char* StatusCodeMeaning(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value) {
  const StatusMeaningsHeader* file = FindMeanings();
  if (file == nullptr) return nullptr;
  const UINT8 type = (UINT8)(CodeType & EFI_STATUS_CODE_TYPE_MASK);
  const auto* records = reinterpret_cast<const StatusMeaningRecord*>(file + 1);
  const char* any = nullptr;
  // The records come sorted by value: halve to the first of Value, then read its run.
  UINT32 low = 0, high = file->Count;
  while (low < high) {
    const UINT32 mid = low + (high - low) / 2;
    if (records[mid].Value < Value) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  for (UINT32 i = low; i < file->Count && records[i].Value == Value; ++i) {
    const char* text = reinterpret_cast<const char*>(file) + records[i].Text;
    if (records[i].Type == type) return text;
    if (records[i].Type == kStatusMeaningAnyType && any == nullptr) any = text;
  }
  return any;
}

const char* StatusCodeTypeName(EFI_STATUS_CODE_TYPE CodeType) {
  switch (CodeType & EFI_STATUS_CODE_TYPE_MASK) {
    case EFI_PROGRESS_CODE: return "progress";
    case EFI_ERROR_CODE: return "error";
    case EFI_DEBUG_CODE: return "debug";
    default: return nullptr;
  }
}

const char* StatusCodeSeverityName(EFI_STATUS_CODE_TYPE CodeType) {
  switch (CodeType & EFI_STATUS_CODE_SEVERITY_MASK) {
    case EFI_ERROR_MINOR: return "minor";
    case EFI_ERROR_MAJOR: return "major";
    case EFI_ERROR_UNRECOVERED: return "unrecovered";
    case EFI_ERROR_UNCONTAINED: return "uncontained";
    default: return nullptr;
  }
}

}  // namespace board
