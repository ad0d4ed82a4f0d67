// The 16-bit checksum over the managed registers that are in neither list, stored in
// registers 0x40 (high byte) and 0x41 (low byte).
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// A write of Register from Old to New: outside both lists, *Sum becomes the stored checksum
// plus (New - Old) and CMOS_CHECKSUM_PENDING is set; in a list, CMOS_CHECKSUM_PENDING is cleared.
void UpdateChecksumDelta(CmosServices* This, UINT16 Register, UINT8 Old, UINT8 New, UINT16* Sum);
// The same for a register whose place in the lists the caller has asked already (Listed).
void ApplyChecksumDelta(CmosServices* This, bool Listed, UINT8 Old, UINT8 New, UINT16* Sum);

// ComputeChecksum: sums the registers through the current storage into *Sum and sets or
// clears CMOS_CHECKSUM_BAD by comparing with the stored value. EFI_SUCCESS.
EFI_STATUS EFIAPI ComputeChecksum(CmosServices* This, UINT16* Sum);
// ReadChecksum: the stored checksum. EFI_SUCCESS, or the status of a failed read.
EFI_STATUS EFIAPI ReadChecksum(CmosServices* This, UINT16* Stored);
// WriteChecksum: stores Value (and copies it into the CMOS HOB once that exists). EFI_SUCCESS.
EFI_STATUS EFIAPI WriteChecksum(CmosServices* This, UINT16 Value);

}  // namespace cmos
