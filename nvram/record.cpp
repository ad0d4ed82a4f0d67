#include "nvram/record.h"

#include "pi/guid.h"
#include "pi/variable.h"

namespace nvram {

bool ReadRecordHeader(const LogicalArea& Area, UINT32 p, RecordHeader* Header) {
  // The walk ends once a header would reach the map, and also when one that starts before
  // the gap would take its last bytes from past the record area.
  if (Area.Physical(p) + NVRAM_RECORD_HEADER_SIZE >= Area.MapStart) return false;
  if (!Area.Contains(p, NVRAM_RECORD_HEADER_SIZE)) return false;
  UINT32 word = Area.Word(p);
  if (word == NVRAM_ERASED_HEADER) return false;
  UINT32 size = word & NVRAM_SIZE_MASK;
  // A Size below the header's own bytes would put the next header inside this one.
  if (size < NVRAM_RECORD_HEADER_SIZE || !HeaderValid(word)) return false;
  if (!Area.Contains(p, size)) return false;
  *Header = {p, size, (UINT8)(word >> 24)};
  return true;
}

bool NameAttributesOffset(const RecordHeader& Header, UINT32* Offset) {
  UINT32 offset = NVRAM_RECORD_GUID + (Header.Keyed() ? 1u : (UINT32)sizeof(EFI_GUID));
  if (Header.Extended()) offset += NVRAM_EXTENSION_SIZE;
  if (offset >= Header.Size) return false;
  *Offset = Header.Start + offset;
  return true;
}

UINT32 AttributeWord(UINT8 NameAttributes) {
  UINT32 word = EFI_VARIABLE_NON_VOLATILE;
  if (NameAttributes & NAME_RUNTIME) word |= EFI_VARIABLE_RUNTIME_ACCESS;
  if (NameAttributes & NAME_BOOT_SERVICE) word |= EFI_VARIABLE_BOOTSERVICE_ACCESS;
  if (NameAttributes & NAME_TIME_AUTH) word |= EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
  return word;
}

}  // namespace nvram
