#include "cmos/cmos_checksum.h"

#include "cmos/cmos_access.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_image.h"
#include "cmos/cmos_ports.h"
#include "cmos/cmos_tables.h"

namespace cmos {

namespace {

// The registers of both banks that the checksum leaves out, one bit each, so that a sum over
// the range reads the two lists once instead of once a register.
struct ListedSet {
  UINT32 Bits[8];
};
constexpr UINT32 kSetRegisters = sizeof(ListedSet::Bits) * 8;

void AddList(ListedSet* Set, const UINT16* List, UINT16 Count) {
  for (UINT16 i = 1; i < Count; ++i) {
    if (List[i] < kSetRegisters) Set->Bits[List[i] >> 5] |= 1u << (List[i] & 31);
  }
}

bool Listed(const CmosServices* This, const ListedSet& Set, UINT32 Register) {
  if (Register >= kSetRegisters) return InEitherList(This, (UINT16)Register);
  return (Set.Bits[Register >> 5] >> (Register & 31)) & 1u;
}

}  // namespace

void UpdateChecksumDelta(CmosServices* This, UINT16 Register, UINT8 Old, UINT8 New, UINT16* Sum) {
  if (InEitherList(This, Register)) {
    ClearFlags(This, CMOS_CHECKSUM_PENDING);
    return;
  }
  UINT16 stored = 0;
  ReadChecksum(This, &stored);
  *Sum = (UINT16)(stored + (New - Old));
  SetFlags(This, CMOS_CHECKSUM_PENDING);
}

EFI_STATUS EFIAPI ComputeChecksum(CmosServices* This, UINT16* Sum) {
  ListedSet listed = {};
  AddList(&listed, This->PreservedList, This->PreservedCount);
  AddList(&listed, This->ReservedList, This->ReservedCount);
  UINT16 sum = 0;
  // Outside memory mode a read is the register itself: the hardware path's layers add
  // nothing to a read, and no read changes the mode.
  bool hardware = !TestAllFlags(This, CMOS_MEMORY_MODE);
  for (UINT32 r = This->FirstRegister; r <= This->LastRegister; ++r) {
    if (Listed(This, listed, r)) continue;
    UINT8 byte = 0;
    if (hardware) {
      AccessInRange(This, CMOS_READ, (UINT16)r, &byte);
    } else {
      DispatchAccess(This, CMOS_READ, (UINT16)r, 0, &byte);
    }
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

EFI_STATUS EFIAPI ReadChecksum(CmosServices* This, UINT16* Stored) {
  UINT8 high = 0, low = 0;
  EFI_STATUS status = ReadCmos(This, CMOS_TOKEN_CHECKSUM_HIGH, &high);
  if (!EfiError(status)) status = ReadCmos(This, CMOS_TOKEN_CHECKSUM_LOW, &low);
  *Stored = (UINT16)(high << 8 | low);
  return status;
}

EFI_STATUS EFIAPI WriteChecksum(CmosServices* This, UINT16 Value) {
  if (This->Hob) This->Hob->Checksum = Value;
  SetFlags(This, CMOS_CHECKSUM_LOCKED);
  WriteCmos(This, CMOS_TOKEN_CHECKSUM_LOW, (UINT8)Value);
  WriteCmos(This, CMOS_TOKEN_CHECKSUM_HIGH, (UINT8)(Value >> 8));
  ClearFlags(This, CMOS_CHECKSUM_LOCKED);
  return EFI_SUCCESS;
}

}  // namespace cmos
