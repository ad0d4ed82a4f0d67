#include "cmos/cmos_storage.h"

#include "cmos/cmos_access.h"
#include "cmos/cmos_checksum.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_image.h"
#include "cmos/cmos_ports.h"
#include "cmos/cmos_tables.h"

namespace cmos {

namespace {

// Writes the defaults, with memory mode off and the checksum locked (LoadDefaults sees to
// both, and no write here changes a flag): each write is then a whole byte into the hardware
// with no checksum upkeep, so it goes straight to the bank's ports. The byte it replaces is
// not read first: with every bit of the mask set, the old byte takes no part in the new one.
// The lists are read once (this platform's not at all), not once a register, and a run of
// registers that all take their defaults goes out in one piece. False when a register lies
// past every port range, which the write through the table would fail on.
bool WriteDefaults(CmosServices* This) {
  RegisterSet reservedScratch, preservedScratch;
  const RegisterSet& reserved = SetOf(This->ReservedList, This->ReservedCount, &reservedScratch);
  const RegisterSet& preserved = SetOf(This->PreservedList, This->PreservedCount, &preservedScratch);
  const bool keepPreserved = TestAnyFlag(This, CMOS_CHECKSUM_BAD | CMOS_KEEP_PRESERVED);
  UINT32 skip[8];  // registers below 256 that take no default
  for (UINT32 i = 0; i < 8; ++i) skip[i] = reserved.Bits[i] | (keepPreserved ? preserved.Bits[i] : 0);
  const UINT32 count = This->DefaultCount, last = This->LastRegister;
  UINT32 d = 1;
  for (UINT32 r = This->FirstRegister; r <= last;) {
    if (d >= count) {
      SetFlags(This, CMOS_DEFAULTS_SHORT);
      return true;
    }
    if (InSet(reserved, r)) {
      ++r;
      continue;
    }
    if (keepPreserved && InSet(preserved, r)) {
      ++r, ++d;
      continue;
    }
    if (r > 0xFF) return false;
    // The run goes on up to the next register that takes no default, the end of the range,
    // the end of the bank or the last default, whichever comes first.
    const UINT32 bankEnd = r < 0x80 ? 0x80 : 0x100;
    UINT32 end = NextWithBit(skip, true, r, last < bankEnd ? last + 1 : bankEnd);
    if (end - r > count - d) end = r + (count - d);
    BankWriteRun((UINT16)r, This->DefaultTable + d, end - r);
    d += end - r;
    r = end;
  }
  return true;
}

EFI_STATUS EnterMemoryMode(CmosServices* This) {
  if (TestAllFlags(This, CMOS_MEMORY_MODE)) return EFI_SUCCESS;
  if (!HasWritableImage(This)) {
    UINT16* copy = AllocateImage(This);
    if (!copy) return EFI_OUT_OF_RESOURCES;
    This->DefaultTable = copy;
  }
  // Set before the checksum work, so that the sum is taken from and stored in the image.
  SetFlags(This, CMOS_MEMORY_MODE);
  UINT16 sum = 0;
  ComputeChecksum(This, &sum);
  This->LastChecksum = sum;
  WriteChecksum(This, sum);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI LoadDefaults(CmosServices* This) {
  bool memoryMode = TestAllFlags(This, CMOS_MEMORY_MODE);
  ClearFlags(This, CMOS_MEMORY_MODE);
  SetFlags(This, CMOS_CHECKSUM_LOCKED);
  // On a first boot there is nothing worth preserving: with the flag gone, WriteDefaults also
  // writes the preserved registers, unless CMOS_KEEP_PRESERVED is set.
  if (TestAllFlags(This, CMOS_FIRST_BOOT)) ClearFlags(This, CMOS_CHECKSUM_BAD);
  EFI_STATUS result = EFI_UNSUPPORTED;
  // WriteDefaults returns true for a short table too, hence the separate flag test.
  if (WriteDefaults(This) && !TestAllFlags(This, CMOS_DEFAULTS_SHORT)) {
    UINT16 sum = 0;
    ComputeChecksum(This, &sum);
    WriteChecksum(This, sum);
    ClearFlags(This, CMOS_CHECKSUM_BAD);
    result = EFI_SUCCESS;
  }
  if (memoryMode) This->Flags |= CMOS_MEMORY_MODE;  // back as it was, without side effects
  ClearFlags(This, CMOS_CHECKSUM_LOCKED);
  SetFlags(This, CMOS_DEFAULTS_LOADED);
  return result;
}

EFI_STATUS EFIAPI SelectStorage(CmosServices* This, UINT32 How) {
  if ((How & CMOS_STORAGE_MEMORY) && (How & CMOS_STORAGE_HARDWARE)) return EFI_INVALID_PARAMETER;
  if (How & CMOS_STORAGE_MEMORY) return EnterMemoryMode(This);
  if (How & CMOS_STORAGE_HARDWARE) ClearFlags(This, CMOS_MEMORY_MODE);
  return EFI_SUCCESS;
}

}  // namespace cmos
