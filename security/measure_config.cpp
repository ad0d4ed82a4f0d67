/*
 * Measures the boot mode and a fixed list of variables into PCR 1 through MeasureData. Each
 * variable found is packed into one byte record that serves as both the hashed data and the logged
 * event, so a log reader can recompute the digest from the event alone. A failure does not end the
 * pass; the first one is kept for the caller.
 */
#include "security/measure_config.h"

#include "pi/dxe_handoff.h"
#include "pi/ppi/read_only_variable.h"
#include "security/measure.h"

namespace tcg {

namespace {

// The variables of PEI's own modules that change the boot.
PI_GUID(kMorGuid, 0xE20939BE, 0x32D4, 0x41BE, 0xA1, 0x50, 0x89, 0x7F, 0x85, 0xD4, 0x98, 0x29);
PI_GUID(kSetupGuid, 0xEC87D643, 0xEBA4, 0x4BB5, 0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9);

struct ConfigVariable {
  const CHAR16* Name;
  // At most 32, the room MeasureVariable's record leaves for a name.
  UINT32 NameLength;  // characters, without the zero
  const EFI_GUID* Guid;
};

// Measured in this order. Extending a PCR depends on order, so moving an entry changes the final
// PCR 1 value.
constexpr ConfigVariable kVariables[] = {
    {u"MemoryTypeInformation", 21, &gEfiMemoryTypeInformationGuid},
    {u"MemoryOverwriteRequestControl", 29, &kMorGuid},
    {u"Setup", 5, &kSetupGuid},
};

// UEFI_VARIABLE_DATA: VariableName (GUID), UnicodeNameLength, VariableDataLength (UINT64s),
// the name without its zero, then the data.
constexpr UINT32 kMaxVariableData = 512;
constexpr UINT32 kHeader = 16 + 8 + 8;

EFI_STATUS MeasureVariable(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status,
                           const EFI_PEI_READ_ONLY_VARIABLE2_PPI* Variables, const ConfigVariable& V) {
  UINT8 record[kHeader + 2 * 32 + kMaxVariableData];
  // The value is read straight into its final place behind the name. For "Setup" that is 32 + 2 *
  // 5 = 42.
  UINT8* data = record + kHeader + 2 * V.NameLength;
  // Goes in as the room available and comes back as the value's actual size.
  UINTN size = kMaxVariableData;
  EFI_STATUS s = Variables->GetVariable(Variables, V.Name, V.Guid, nullptr, &size, data);
  if (s != EFI_SUCCESS) return EFI_SUCCESS;  // absent (or larger than PEI's readers take): not acted on
  const UINT8* guid = reinterpret_cast<const UINT8*>(V.Guid);
  for (UINT32 i = 0; i < 16; ++i) record[i] = guid[i];
  UINT64 nameLength = V.NameLength, dataLength = size;
  // Written byte by byte, lowest first, as the record array has no UINT64 alignment.
  for (UINT32 i = 0; i < 8; ++i) {
    record[16 + i] = (UINT8)(nameLength >> (8 * i));
    record[24 + i] = (UINT8)(dataLength >> (8 * i));
  }
  for (UINT32 i = 0; i < V.NameLength; ++i) {
    record[kHeader + 2 * i] = (UINT8)V.Name[i];
    record[kHeader + 2 * i + 1] = (UINT8)(V.Name[i] >> 8);
  }
  UINT32 total = kHeader + 2 * V.NameLength + (UINT32)size;
  return MeasureData(PeiServices, Status, 1, EV_EFI_VARIABLE_DRIVER_CONFIG, record, total, record, total);
}

}  // namespace

EFI_STATUS MeasureConfiguration(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status) {
  EFI_BOOT_MODE mode = 0;
  (*PeiServices)->GetBootMode(PeiServices, &mode);
  UINT32 flags = mode;
  EFI_STATUS first = MeasureData(PeiServices, Status, 1, EV_PLATFORM_CONFIG_FLAGS, &flags, sizeof flags, &flags, sizeof flags);
  VOID* ppi = nullptr;
  // Without the variable PPI, the boot mode is the only configuration measured.
  if ((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid, 0, nullptr, &ppi) != EFI_SUCCESS)
    return first;
  for (const ConfigVariable& v : kVariables) {
    EFI_STATUS s = MeasureVariable(PeiServices, Status, static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(ppi), v);
    if (first == EFI_SUCCESS) first = s;
  }
  return first;
}

}  // namespace tcg
