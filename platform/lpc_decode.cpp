// Fixed and generic LPC decodes. Every register access is direct: the PCI configuration PPI
// does not exist yet when these run.
#include "platform/lpc_decode.h"

#include "platform/pci_direct.h"

namespace {

// Opens and closes legacy I/O ranges in the LPC bridge. SetFixedDecode has DecodeFor describe the
// change as AND masks and OR values, then applies it to the two fixed registers only if the status
// is good. Serial ports beyond the second and unlisted other devices go to SetGenericDecodeRange
// instead, which searches the four generic registers. The position of a base in these lists is the
// value written to its range field, so their order must stay as it is.
constexpr UINT16 kSerialBases[] = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};
constexpr UINT16 kParallelBases[] = {0x378, 0x278, 0x3BC};
constexpr UINT16 kFloppyBases[] = {0x3F0, 0x370};

// What SetFixedDecode does to the two registers: (reg AND mask) OR value for each.
struct FixedDecode {
  // The defaults change nothing: a full mask keeps every bit and the OR adds none. Paths that only
  // set a generic range return them as they are.
  EFI_STATUS Status = EFI_SUCCESS;
  UINT16 RangeMask = 0xFFFF, Range = 0;
  UINT16 EnableMask = 0xFFFF, Enable = 0;
};

template <UINT32 N>
INT32 IndexOf(const UINT16 (&List)[N], UINT16 Base) {
  for (UINT32 i = 0; i < N; ++i) {
    if (List[i] == Base) return (INT32)i;
  }
  return -1;
}

// A device chosen from a base list: enable bit E, range field at Shift under RangeMask.
template <UINT32 N>
FixedDecode ListedDevice(const UINT16 (&List)[N], UINT16 Base, UINT16 E, UINT16 RangeMask, UINT32 Shift) {
  FixedDecode d;
  if (Base == 0) {
    // Closing clears just the enable bit; the range field keeps its old selection.
    d.EnableMask = (UINT16)~E;
    return d;
  }
  INT32 i = IndexOf(List, Base);
  if (i < 0) {
    d.Status = EFI_UNSUPPORTED;
    return d;
  }
  d.Enable = E;
  d.RangeMask = RangeMask;
  // Parallel base 0x278 has index 1 and shift 8, giving 0x0100 once mask 0xFCFF has cleared bits 8
  // and 9.
  d.Range = (UINT16)(i << Shift);
  return d;
}

FixedDecode EnableOnly(UINT16 Base, UINT16 E) {
  FixedDecode d;
  if (Base == 0) {
    d.EnableMask = (UINT16)~E;
  } else {
    d.Enable = E;
  }
  return d;
}

FixedDecode Serial(UINT16 Base, UINT16 Param) {
  if (Param == 0) return ListedDevice(kSerialBases, Base, 0x0001, 0xFFF8, 0);
  if (Param == 1) return ListedDevice(kSerialBases, Base, 0x0002, 0xFF8F, 4);
  if (Base != 0) SetGenericDecodeRange(Base, 8, 1);  // its result does not change ours
  return FixedDecode{};
}

FixedDecode GamePort(UINT16 Base) {
  FixedDecode d;
  if (Base == 0) {
    // Base 0 does not tell which of the two game ports to close, so both enable bits, 0x0100 and
    // 0x0200, are cleared.
    d.EnableMask = 0xFCFF;
  } else if (Base == 0x200 || Base == 0x208) {
    d.Enable = Base == 0x200 ? 0x0100 : 0x0200;
  } else {
    d.Status = EFI_UNSUPPORTED;
  }
  return d;
}

FixedDecode OtherDevice(UINT16 Base) {
  FixedDecode d;
  if (Base == 0x2E) {
    d.Enable = 0x1000;
  } else if (Base == 0x4E) {
    d.Enable = 0x2000;
  } else if (Base >= 0x62 && Base <= 0x66) {
    d.Enable = 0x0800;
  } else if (Base == 0) {
    // Without a base there is no telling which enable bit to clear.
    d.Status = EFI_UNSUPPORTED;
  } else {
    SetGenericDecodeRange(Base, 4, 1);
  }
  return d;
}

FixedDecode DecodeFor(UINT16 Base, UINT16 Param, UINT32 Type) {
  if (Type == SIO_TYPE_FLOPPY) return ListedDevice(kFloppyBases, Base, 0x0008, 0xEFFF, 12);
  // These types share one enable bit, so closing one of them closes it for the others.
  if (Type >= SIO_TYPE_KEYBOARD_FIRST && Type <= SIO_TYPE_KEYBOARD_LAST) return EnableOnly(Base, 0x0400);
  if (Type == SIO_TYPE_SERIAL) return Serial(Base, Param);
  if (Type == SIO_TYPE_PARALLEL) return ListedDevice(kParallelBases, Base, 0x0004, 0xFCFF, 8);
  if (Type == SIO_TYPE_GAME) return GamePort(Base);
  if (Type == SIO_TYPE_OTHER) return OtherDevice(Base);
  FixedDecode unknown;
  unknown.Status = EFI_UNSUPPORTED;
  return unknown;
}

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
  FixedDecode d = DecodeFor(Base, Param, Type);
  if (EfiError(d.Status)) return d.Status;
  // The range is selected before the enable bit is set, so a newly opened decode starts on the
  // right base.
  Update16(LPC_IO_RANGE_SELECT_REG, d.RangeMask, d.Range);
  Update16(LPC_IO_DECODE_ENABLE_REG, d.EnableMask, d.Enable);
  return EFI_SUCCESS;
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
