// SioEarlyInit and the runtime-block adjustments.
#include "platform/sio_init.h"

#include "core/processor.h"
#include "platform/lpc_decode.h"
#include "platform/sio_deferred.h"
#include "platform/sio_tables.h"

namespace {

// The fixed decodes do not depend on the generic ranges' registers, nor these on them, so
// the fixed ones go first, as one update of each register.
void OpenDecodes() {
  ApplyFixedDecode(SioFixedDecodes);
  for (const SioGenericRange& g : SioGenericRanges) SetGenericDecodeRange(g.Base, g.Length, 0xFF);
}

void UpdateRuntime(UINT16 Offset, UINT8 KeepMask) {
  UINT16 port = SIO_RUNTIME_BASE + Offset;
  PortWrite8(port, PortRead8(port) & KeepMask);
}

// Read before writing, as the chip expects for these registers.
void SetRuntime(UINT16 Offset, UINT8 Value) {
  UINT16 port = SIO_RUNTIME_BASE + Offset;
  (void)PortRead8(port);
  PortWrite8(port, Value);
}

void AdjustRuntimeBlock() {
  UpdateRuntime(0x01, 0xBF);  // bit 6 clear
  UpdateRuntime(0x1E, 0xEF);  // bit 4 clear
  SetRuntime(0x10, 0xFF);
  SetRuntime(0x1A, 0xFF);
}

}  // namespace

// Runs once a boot: built for size within this -Os unit.
__attribute__((minsize)) EFI_STATUS EFIAPI SioEarlyInit(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  OpenDecodes();
  WriteSioRegisters(SioRegisterTable, SIO_REGISTER_WRITES);
  AdjustRuntimeBlock();
  if (EfiError(ApplyBoardVariant(PeiServices))) {
    (*PeiServices)->NotifyPpi(PeiServices, &sio_deferred::BoardVariantNotify);
  }
  EFI_STATUS status = ApplySetupToSio(PeiServices);
  if (EfiError(status)) (*PeiServices)->NotifyPpi(PeiServices, &sio_deferred::SetupNotify);
  return status;
}
