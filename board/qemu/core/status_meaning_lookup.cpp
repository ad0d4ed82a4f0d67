// The meaning of a status value, read from the board's meanings file in the boot volume
// (board/qemu/lib/status_meanings_file.h).
#include "board/qemu/board_map.h"
#include "board/qemu/core/status_meaning.h"
#include "board/qemu/lib/status_meanings_file.h"
#include "core/file_walk.h"
#include "core/mem.h"
#include "core/string_ops.h"
#include "pi/firmware_file.h"
#include "pi/sec_handoff.h"

namespace board {

namespace {

// Where the meanings file's data lies, and the meaning found last. The core runs from ROM
// before memory and keeps no state of its own, so the place is kept in low RAM, found at the
// first report. Low RAM survives a reset without a power cycle; an earlier boot's place then
// names the same flash. Most reports are the core's lines, all of one value: the meaning
// found last is kept beside the place, and forgotten whenever the place is found again.
struct MeaningsRecord {
  UINT32 Place;
  UINT32 Value;  // of the meaning found last
  UINT32 Type;   // its type byte, with kLastValid set and its text's length above; 0 before the first
  UINT32 Text;   // its text, 0 for none
};
constexpr UINT32 kLastValid = 0x100;
static_assert(sizeof(MeaningsRecord) == 16, "the record fills the 16 bytes the board map gives it");
volatile MeaningsRecord* Record() { return reinterpret_cast<volatile MeaningsRecord*>((UINTN)BOARD_STATUS_MEANINGS); }
volatile UINT32* Place() { return &Record()->Place; }

// Whether Length bytes at Base are a meanings file whose records and texts lie inside it:
// every text then ends at the latest at the file's last byte, a zero, and a PPI name's GUID
// comes before that byte.
bool WellFormed(const UINT8* Base, UINT32 Length) {
  if (Length < sizeof(StatusMeaningsHeader) || Base[Length - 1] != 0) return false;
  const auto* header = reinterpret_cast<const StatusMeaningsHeader*>(Base);
  const UINT32 room = (Length - sizeof *header) / sizeof(StatusMeaningRecord);
  if (header->Signature != kStatusMeaningsSignature || header->Count > room || header->NameCount > room - header->Count)
    return false;
  // A file with a record is at least 20 bytes long, so Length - 16 does not wrap where it is
  // used. Both bounds are worked out once: the loop runs over every record of the file.
  const UINT32 nameBound = Length - (UINT32)sizeof(EFI_GUID);
  const auto* record = reinterpret_cast<const StatusMeaningRecord*>(header + 1);
  const StatusMeaningRecord* const end = record + header->Count + header->NameCount;
  for (; record != end; ++record) {
    const UINT32 bound = record->Type == kStatusMeaningPpiName ? nameBound : Length;
    if (record->Text >= bound) return false;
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
  Record()->Type = 0;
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

namespace {

// The records come sorted by value: halve to the first of Value, then read its run. A text's
// length is the record's when it gives one (WellFormed: every text ends by the file's end).
const char* SearchMeaning(const StatusMeaningsHeader* File, UINT8 Type, EFI_STATUS_CODE_VALUE Value, UINT32* Length) {
  const auto* records = reinterpret_cast<const StatusMeaningRecord*>(File + 1);
  const StatusMeaningRecord* found = nullptr;
  UINT32 low = 0, high = File->Count;
  while (low < high) {
    const UINT32 mid = low + (high - low) / 2;
    if (records[mid].Value < Value) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  for (UINT32 i = low; i < File->Count && records[i].Value == Value; ++i) {
    if (records[i].Type == Type) {
      found = &records[i];
      break;
    }
    if (records[i].Type == kStatusMeaningAnyType && found == nullptr) found = &records[i];
  }
  if (found == nullptr) return nullptr;
  const char* text = reinterpret_cast<const char*>(File) + found->Text;
  *Length = found->Length != 0 ? found->Length : (UINT32)StringFindByte(reinterpret_cast<const UINT8*>(text), 0xFFFF, 0);
  return text;
}

}  // namespace

const char* StatusCodeMeaning(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value, UINT32* Length) {
  const StatusMeaningsHeader* file = FindMeanings();
  if (file == nullptr) return nullptr;
  const UINT8 type = (UINT8)(CodeType & EFI_STATUS_CODE_TYPE_MASK);
  volatile MeaningsRecord* last = Record();
  const UINT32 kept = last->Type;
  if (last->Value == Value && (kept & 0xFFFF) == (type | kLastValid)) {
    *Length = kept >> 16;
    return reinterpret_cast<const char*>((UINTN)last->Text);
  }
  UINT32 length = 0;
  const char* text = SearchMeaning(file, type, Value, &length);
  last->Value = Value;
  last->Type = type | kLastValid | length << 16;
  last->Text = (UINT32)(UINTN)text;
  *Length = length;
  return text;
}

}  // namespace board
