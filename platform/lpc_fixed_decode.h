// What opening or closing a fixed LPC decode does to the bridge's two decode registers,
// worked out without touching them: constexpr, so that a constant table of devices can be
// folded into one update of each register when the image is built.
#pragma once

#include "platform/lpc_decode.h"

// What SetFixedDecode does to the two registers: (reg AND mask) OR value for each.
struct FixedDecode {
  EFI_STATUS Status = EFI_SUCCESS;
  UINT16 RangeMask = 0xFFFF, Range = 0;
  UINT16 EnableMask = 0xFFFF, Enable = 0;
};

// Read-modify-write of the two registers with Decode's masks and values (its Status is not
// looked at).
void ApplyFixedDecode(const FixedDecode& Decode);

// Two updates applied one after the other, as one: (v AND m1 OR o1) AND m2 OR o2 is
// v AND (m1 AND m2) OR (o1 AND m2 OR o2).
constexpr FixedDecode Then(const FixedDecode& First, const FixedDecode& Second) {
  FixedDecode d;
  d.RangeMask = (UINT16)(First.RangeMask & Second.RangeMask);
  d.Range = (UINT16)((First.Range & Second.RangeMask) | Second.Range);
  d.EnableMask = (UINT16)(First.EnableMask & Second.EnableMask);
  d.Enable = (UINT16)((First.Enable & Second.EnableMask) | Second.Enable);
  return d;
}

namespace lpc {

inline constexpr UINT16 kSerialBases[] = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};
inline constexpr UINT16 kParallelBases[] = {0x378, 0x278, 0x3BC};
inline constexpr UINT16 kFloppyBases[] = {0x3F0, 0x370};

template <UINT32 N>
constexpr INT32 IndexOf(const UINT16 (&List)[N], UINT16 Base) {
  for (UINT32 i = 0; i < N; ++i) {
    if (List[i] == Base) return (INT32)i;
  }
  return -1;
}

// A device chosen from a base list: enable bit E, range field at Shift under RangeMask.
template <UINT32 N>
constexpr FixedDecode ListedDevice(const UINT16 (&List)[N], UINT16 Base, UINT16 E, UINT16 RangeMask, UINT32 Shift) {
  FixedDecode d;
  if (Base == 0) {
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
  d.Range = (UINT16)(i << Shift);
  return d;
}

constexpr FixedDecode EnableOnly(UINT16 Base, UINT16 E) {
  FixedDecode d;
  if (Base == 0) {
    d.EnableMask = (UINT16)~E;
  } else {
    d.Enable = E;
  }
  return d;
}

constexpr FixedDecode Serial(UINT16 Base, UINT16 Param) {
  if (Param == 0) return ListedDevice(kSerialBases, Base, 0x0001, 0xFFF8, 0);
  if (Param == 1) return ListedDevice(kSerialBases, Base, 0x0002, 0xFF8F, 4);
  if (Base != 0) SetGenericDecodeRange(Base, 8, 1);  // its result does not change ours
  return FixedDecode{};
}

constexpr FixedDecode GamePort(UINT16 Base) {
  FixedDecode d;
  if (Base == 0) {
    d.EnableMask = 0xFCFF;
  } else if (Base == 0x200 || Base == 0x208) {
    d.Enable = Base == 0x200 ? 0x0100 : 0x0200;
  } else {
    d.Status = EFI_UNSUPPORTED;
  }
  return d;
}

constexpr FixedDecode OtherDevice(UINT16 Base) {
  FixedDecode d;
  if (Base == 0x2E) {
    d.Enable = 0x1000;
  } else if (Base == 0x4E) {
    d.Enable = 0x2000;
  } else if (Base >= 0x62 && Base <= 0x66) {
    d.Enable = 0x0800;
  } else if (Base == 0) {
    d.Status = EFI_UNSUPPORTED;
  } else {
    SetGenericDecodeRange(Base, 4, 1);
  }
  return d;
}

constexpr FixedDecode DecodeFor(UINT16 Base, UINT16 Param, UINT32 Type) {
  if (Type == SIO_TYPE_FLOPPY) return ListedDevice(kFloppyBases, Base, 0x0008, 0xEFFF, 12);
  if (Type >= SIO_TYPE_KEYBOARD_FIRST && Type <= SIO_TYPE_KEYBOARD_LAST) return EnableOnly(Base, 0x0400);
  if (Type == SIO_TYPE_SERIAL) return Serial(Base, Param);
  if (Type == SIO_TYPE_PARALLEL) return ListedDevice(kParallelBases, Base, 0x0004, 0xFCFF, 8);
  if (Type == SIO_TYPE_GAME) return GamePort(Base);
  if (Type == SIO_TYPE_OTHER) return OtherDevice(Base);
  FixedDecode unknown;
  unknown.Status = EFI_UNSUPPORTED;
  return unknown;
}

}  // namespace lpc
