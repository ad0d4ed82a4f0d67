#include "cmos/cmos_access.h"

#include "cmos/cmos_checksum.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_image.h"
#include "cmos/cmos_ports.h"
#include "core/string_ops.h"

namespace cmos {

namespace {

constexpr UINT16 kLastPlainRegister = 0x0E;
constexpr UINT16 kFirstToken = 0x1000;

// Index of Token in the token table, or 0: entry 0 is never matched, the rest in one
// repeated scan.
UINT32 TokenIndex(const CmosServices* This, UINT16 Token) {
  if (This->TokenCount < 2) return 0;
  const UINT32 at = (UINT32)StringFindWord(This->TokenTable + 1, This->TokenCount - 1u, Token);
  return at == This->TokenCount - 1u ? 0 : at + 1;
}

// Bits 3-11 hold the register, bits 0-2 the offset of the field's lowest bit and bits 12-15 its
// width: 0x3235 is three bits at offset 5 of register 0x46.
UINT16 TokenRegister(UINT16 Token) { return (UINT16)((Token >> 3) & 0x1FF); }

EFI_STATUS AccessById(CmosServices* This, UINT8 Dir, UINT16 Id, UINT8* Value) {
  // These ids skip both the battery test and the checksum upkeep.
  if (Id <= kLastPlainRegister) return AccessRegister(This, Dir, Id, Value);
  if (Id >= kFirstToken) {
    UINT32 index = TokenIndex(This, Id);
    return index == 0 ? EFI_INVALID_PARAMETER : AccessByToken(This, Dir, index, Value);
  }
  if (!TestAllFlags(This, CMOS_BATTERY_GOOD)) return EFI_DEVICE_ERROR;
  // A raw write here would bypass the field mask and the checksum upkeep that a token write gets.
  if (Dir == CMOS_WRITE && Id >= 0x40 && Id <= 0xFF) return EFI_INVALID_PARAMETER;
  return AccessRegister(This, Dir, Id, Value);
}

// Whether a write of Register keeps the checksum up (the checksum is not locked) and the
// register is in either list, asked once for the read it may spare and the upkeep both.
bool ListedForUpkeep(CmosServices* This, UINT8 Dir, UINT16 Register) {
  return Dir == CMOS_WRITE && !TestAllFlags(This, CMOS_CHECKSUM_LOCKED) && InEitherList(This, Register);
}

// Steps shared by the hardware and the image: Current is the byte as it stands; the new byte
// goes into Entry's low byte, or with no entry into the register on the hardware. Listed is
// what ListedForUpkeep said.
EFI_STATUS ModifyWithChecksum(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value,
                              UINT8 Current, UINT16* Entry, bool Listed) {
  if (Dir == CMOS_READ) {
    *Value = Current;
    return EFI_SUCCESS;
  }
  UINT8 next = (UINT8)((Current & ~Mask) | *Value);
  bool upkeep = !TestAllFlags(This, CMOS_CHECKSUM_LOCKED);
  UINT16 sum = 0;
  if (upkeep) ApplyChecksumDelta(This, Listed, Current, next, &sum);
  if (Entry) {
    *Entry = (UINT16)((*Entry & 0xFF00) | next);
  } else {
    AccessRegister(This, CMOS_WRITE, Register, &next);
  }
  if (upkeep && TestAllFlags(This, CMOS_CHECKSUM_PENDING)) {
    SetFlags(This, CMOS_CHECKSUM_LOCKED);
    WriteChecksum(This, sum);
    ClearFlags(This, CMOS_CHECKSUM_LOCKED);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI ReadCmos(CmosServices* This, UINT16 Id, UINT8* Value) { return AccessById(This, CMOS_READ, Id, Value); }

EFI_STATUS EFIAPI WriteCmos(CmosServices* This, UINT16 Id, UINT8 Value) {
  return AccessById(This, CMOS_WRITE, Id, &Value);
}

UINT16 EFIAPI FindByteToken(CmosServices* This, UINT16 Register) {
  for (UINT32 i = 1; i < This->TokenCount; ++i) {
    UINT16 token = This->TokenTable[i];
    if (TokenRegister(token) == Register) return (token & 0xF000) == 0x8000 ? token : 0;
  }
  return 0;
}

// Index is not checked here and must be below TokenCount; AccessById takes it from TokenIndex.
EFI_STATUS AccessByToken(CmosServices* This, UINT8 Dir, UINT32 Index, UINT8* Value) {
  UINT16 token = This->TokenTable[Index];
  UINT32 width = token >> 12;
  if (width > 8) return EFI_INVALID_PARAMETER;
  UINT8 offset = token & 7;
  // A width of 3 gives 0xFF >> 5 = 0x07. The width test above keeps the shift count from going
  // negative.
  UINT8 field = (UINT8)(0xFFu >> (8 - width));
  UINT16 reg = TokenRegister(token);
  if (Dir == CMOS_WRITE) {
    // Checked before the shift, because surplus bits would be ORed into neighbouring fields.
    if (*Value & ~field) return EFI_INVALID_PARAMETER;
    UINT8 shifted = (UINT8)(*Value << offset);
    return DispatchAccess(This, CMOS_WRITE, reg, (UINT8)(field << offset), &shifted);
  }
  UINT8 byte = 0;
  EFI_STATUS status = DispatchAccess(This, CMOS_READ, reg, 0, &byte);
  // On failure the caller's Value is left as it was.
  if (EfiError(status)) return status;
  *Value = (UINT8)((byte >> offset) & field);
  return EFI_SUCCESS;
}

// One condition for both ways to the hardware, so that there is one call of it.
EFI_STATUS DispatchAccess(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value) {
  const bool image = TestAllFlags(This, CMOS_MEMORY_MODE) &&
                     !(TestAllFlags(This, CMOS_BATTERY_GOOD | CMOS_KEEP_PRESERVED) &&
                       InList(This->PreservedList, This->PreservedCount, Register));
  return image ? ImageAccess(This, Dir, Register, Mask, Value) : HardwareAccess(This, Dir, Register, Mask, Value);
}

// A write of the whole byte takes nothing from the byte it replaces but the checksum's delta,
// which a locked checksum or a listed register does without: the register is then not read,
// a read having no effect of its own.
EFI_STATUS HardwareAccess(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value) {
  UINT8 current = 0;  // what a failed read leaves, its status not being looked at
  if (Dir == CMOS_READ) {
    AccessRegister(This, CMOS_READ, Register, &current);
    *Value = current;
    return EFI_SUCCESS;
  }
  const bool listed = ListedForUpkeep(This, Dir, Register);
  if (Mask != 0xFF || !(listed || TestAllFlags(This, CMOS_CHECKSUM_LOCKED))) {
    AccessRegister(This, CMOS_READ, Register, &current);
  }
  return ModifyWithChecksum(This, Dir, Register, Mask, Value, current, nullptr, listed);
}

EFI_STATUS ImageAccess(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8 Mask, UINT8* Value) {
  UINT32 entry = 0;
  if (!ImageEntry(This, Register, &entry)) return EFI_INVALID_PARAMETER;
  // Asked first (it has no effect of its own): the read and the write then share one call.
  const bool listed = ListedForUpkeep(This, Dir, Register);
  // Memory mode set by hand over the constant table: nothing to write into.
  if (Dir == CMOS_WRITE && !HasWritableImage(This)) return EFI_UNSUPPORTED;
  UINT16* image = This->DefaultTable + entry;
  return ModifyWithChecksum(This, Dir, Register, Mask, Value, (UINT8)*image, image, listed);
}

}  // namespace cmos
