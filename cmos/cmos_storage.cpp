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
// both, and no write here changes a flag): each write is then what HardwareAccess does for
// a whole byte, the register read first and then written, with no checksum upkeep, so the
// loop does that directly, and decides what the flags and lists say once, not per register.
bool WriteDefaults(CmosServices* This) {
  RegisterSet reserved = MakeRegisterSet(This->ReservedList, This->ReservedCount);
  RegisterSet preserved = MakeRegisterSet(This->PreservedList, This->PreservedCount);
  bool keepPreserved = TestAnyFlag(This, CMOS_CHECKSUM_BAD | CMOS_KEEP_PRESERVED);
  UINT32 d = 1;
  for (UINT32 r = This->FirstRegister; r <= This->LastRegister; ++r) {
    if (d >= This->DefaultCount) {
      SetFlags(This, CMOS_DEFAULTS_SHORT);
      return true;
    }
    if (InSet(reserved, (UINT16)r)) continue;
    if (keepPreserved && InSet(preserved, (UINT16)r)) {
      ++d;
      continue;
    }
    UINT8 current = 0, value = (UINT8)This->DefaultTable[d++];
    if (r > CMOS_REG_YEAR && r <= 0xFF) {
      RewriteBankRegister((UINT16)r, value);
      continue;
    }
    AccessInRange(This, CMOS_READ, (UINT16)r, &current);
    AccessInRange(This, CMOS_WRITE, (UINT16)r, &value);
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
  if (TestAllFlags(This, CMOS_FIRST_BOOT)) ClearFlags(This, CMOS_CHECKSUM_BAD);
  EFI_STATUS result = EFI_UNSUPPORTED;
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
