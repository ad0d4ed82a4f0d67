#include "cmos/cmos_checksum.h"

#include "cmos/cmos_access.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_image.h"
#include "cmos/cmos_ports.h"
#include "cmos/cmos_tables.h"

namespace cmos {

void UpdateChecksumDelta(CmosServices* This, UINT16 Register, UINT8 Old, UINT8 New, UINT16* Sum) {
  ApplyChecksumDelta(This, InEitherList(This, Register), Old, New, Sum);
}

void ApplyChecksumDelta(CmosServices* This, bool Listed, UINT8 Old, UINT8 New, UINT16* Sum) {
  if (Listed) {
    ClearFlags(This, CMOS_CHECKSUM_PENDING);
    return;
  }
  UINT16 stored = 0;
  ReadChecksum(This, &stored);
  *Sum = (UINT16)(stored + (New - Old));
  SetFlags(This, CMOS_CHECKSUM_PENDING);
}

// Only the registers in neither list are read: with this platform's lists, whose sets were
// made at build time, none.
EFI_STATUS EFIAPI ComputeChecksum(CmosServices* This, UINT16* Sum) {
  RegisterSet preservedScratch, reservedScratch;
  const RegisterSet& preserved = SetOf(This->PreservedList, This->PreservedCount, &preservedScratch);
  const RegisterSet& reserved = SetOf(This->ReservedList, This->ReservedCount, &reservedScratch);
  UINT32 listed[8];
  for (UINT32 i = 0; i < 8; ++i) listed[i] = preserved.Bits[i] | reserved.Bits[i];
  const UINT32 last = This->LastRegister, end = last < 0xFF ? last + 1 : 0x100;
  UINT16 sum = 0;
  for (UINT32 r = This->FirstRegister; r <= last; ++r) {
    if (r < end) r = NextWithBit(listed, false, r, end);
    if (r >= end && (r > last || InSet(reserved, r) || InSet(preserved, r))) continue;
    UINT8 byte = 0;
    DispatchAccess(This, CMOS_READ, (UINT16)r, 0, &byte);
    sum = (UINT16)(sum + byte);
  }
  UINT16 stored = 0;
  ReadChecksum(This, &stored);
  if (sum == stored) {
    ClearFlags(This, CMOS_CHECKSUM_BAD);
  } else {
    SetFlags(This, CMOS_CHECKSUM_BAD);
  }
  *Sum = sum;
  return EFI_SUCCESS;
}

// Stored is written on failure too, with 0 in place of a byte that was not read.
EFI_STATUS EFIAPI ReadChecksum(CmosServices* This, UINT16* Stored) {
  UINT8 high = 0, low = 0;
  EFI_STATUS status = ReadCmos(This, CMOS_TOKEN_CHECKSUM_HIGH, &high);
  if (!EfiError(status)) status = ReadCmos(This, CMOS_TOKEN_CHECKSUM_LOW, &low);
  *Stored = (UINT16)(high << 8 | low);
  return status;
}

EFI_STATUS EFIAPI WriteChecksum(CmosServices* This, UINT16 Value) {
  if (This->Hob) This->Hob->Checksum = Value;
  // Without the lock, each byte written could start upkeep and call back here. The lock is one
  // bit, not a count, so it is clear on return even when the caller had set it.
  SetFlags(This, CMOS_CHECKSUM_LOCKED);
  WriteCmos(This, CMOS_TOKEN_CHECKSUM_LOW, (UINT8)Value);
  WriteCmos(This, CMOS_TOKEN_CHECKSUM_HIGH, (UINT8)(Value >> 8));
  ClearFlags(This, CMOS_CHECKSUM_LOCKED);
  return EFI_SUCCESS;
}

}  // namespace cmos
