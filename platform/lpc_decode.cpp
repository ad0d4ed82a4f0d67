// Fixed and generic LPC decodes. Every register access is direct: the PCI configuration PPI
// does not exist yet when these run.
#include "platform/lpc_decode.h"

#include "platform/lpc_fixed_decode.h"
#include "platform/pci_direct.h"

namespace {

void Update16(UINT16 Register, UINT16 Mask, UINT16 Value) {
  UINT16 v = PciConfigRead16(LPC_BUS, LPC_DEVICE, LPC_FUNCTION, Register);
  PciConfigWrite16(LPC_BUS, LPC_DEVICE, LPC_FUNCTION, Register, (UINT16)((v & Mask) | Value));
}

UINT16 GenericRegister(UINT32 Index) { return (UINT16)(LPC_GENERIC_DECODE_REG + 4 * Index); }

// 2^n - 1 for the smallest n with 2^n >= Length (Length 4 to 0x100).
UINT32 RangeMask(UINT16 Length) {
  // Doubles from 4 until Length fits: Length 1 gives mask 3, Length 5 gives 7 and Length 0x100
  // gives 0xFF.
  UINT32 size = 4;
  while (size < Length) size <<= 1;
  return size - 1;
}

}  // namespace

EFI_STATUS SetFixedDecode(UINT16 Base, UINT16 Param, UINT32 Type) {
  FixedDecode d = lpc::DecodeFor(Base, Param, Type);
  if (EfiError(d.Status)) return d.Status;
  ApplyFixedDecode(d);
  return EFI_SUCCESS;
}

void ApplyFixedDecode(const FixedDecode& Decode) {
  Update16(LPC_IO_RANGE_SELECT_REG, Decode.RangeMask, Decode.Range);
  Update16(LPC_IO_DECODE_ENABLE_REG, Decode.EnableMask, Decode.Enable);
}

EFI_STATUS SetGenericDecodeRange(UINT16 Base, UINT16 Length, UINT8 Enable) {
  if (Length > 0x100) return EFI_UNSUPPORTED;
  if (Length == 0) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < LPC_GENERIC_DECODE_COUNT; ++i) {
    UINT16 reg = GenericRegister(i);
    UINT32 v = PciConfigRead32(LPC_BUS, LPC_DEVICE, LPC_FUNCTION, reg);
    bool used = (v & LPC_GENERIC_DECODE_ENABLE) != 0;
    if (Enable == 0) {
      // Compares only address bits 2 to 15, so Base must be the aligned base the register holds,
      // not an address inside the range.
      if (!used || (v & 0xFFFC) != Base) continue;
      PciConfigWrite32(LPC_BUS, LPC_DEVICE, LPC_FUNCTION, reg, 0);
      return EFI_SUCCESS;
    }
    if (used) continue;
    UINT32 mask = RangeMask(Length);
    // Base 0xA05 with Length 0x20 has mask 0x1F: the base aligns down to 0xA00, 0x1C goes to the
    // upper half as the address mask, and the enable bit makes it 0x001C0A01.
    UINT32 value = (Base & ~mask & 0xFFFF) | (mask & 0xFFFC) << 16 | LPC_GENERIC_DECODE_ENABLE;
    PciConfigWrite32(LPC_BUS, LPC_DEVICE, LPC_FUNCTION, reg, value);
    return EFI_SUCCESS;
  }
  // Reached when no register matched the request: none to free, or none free to take.
  return Enable == 0 ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
}
