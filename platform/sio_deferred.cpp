// ApplyBoardVariant, ApplySetupToSio and the notifications that run them late.
#include "platform/sio_deferred.h"

#include "core/processor.h"
#include "pi/ppi/board_variant.h"
#include "pi/ppi/read_only_variable.h"
#include "platform/setup_variable.h"
#include "platform/sio_init.h"
#include "platform/sio_tables.h"

namespace {

// Makes two Super I/O adjustments that depend on PPIs which may be installed later.
// ApplyBoardVariant and ApplySetupToSio each look up what they need and return the lookup's
// failure before touching the chip. A caller can therefore try them at once and, on failure,
// register the matching descriptor, whose callback runs the same function when the PPI arrives.
constexpr UINT8 kVariantUnknown = 0xFF;
constexpr UINT8 kSioSetupRegister = 0x1C;

// 0xFF unless the board-settings PPI is there; whatever it returns, the byte is taken as it
// left it.
UINT8 ReadBoardVariant(const EFI_PEI_SERVICES** PeiServices) {
  // This start value matches no variant, so a GetSetting call that leaves the byte alone selects
  // no table.
  UINT8 variant = kVariantUnknown;
  VOID* ppi = nullptr;
  if ((*PeiServices)->LocatePpi(PeiServices, &gBoardSettingsPpiGuid, 0, nullptr, &ppi) == EFI_SUCCESS) {
    const auto* settings = static_cast<const BOARD_SETTINGS_PPI*>(ppi);
    settings->GetSetting(settings, &gBoardVariantSettingGuid, 1, &variant);
  }
  return variant;
}

EFI_STATUS EFIAPI OnBoardVariantReady(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  return ApplyBoardVariant(PeiServices);
}

EFI_STATUS EFIAPI OnVariablePpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  return ApplySetupToSio(PeiServices);
}

}  // namespace

namespace sio_deferred {

constexpr EFI_PEI_NOTIFY_DESCRIPTOR BoardVariantNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gBoardVariantReadyPpiGuid,
    OnBoardVariantReady};
constexpr EFI_PEI_NOTIFY_DESCRIPTOR SetupNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariablePpiGuid,
    OnVariablePpi};

}  // namespace sio_deferred

EFI_STATUS ApplyBoardVariant(const EFI_PEI_SERVICES** PeiServices) {
  VOID* ready = nullptr;
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gBoardVariantReadyPpiGuid, 0, nullptr, &ready);
  if (EfiError(status)) return status;
  switch (ReadBoardVariant(PeiServices)) {
    case 2: return WriteSioRegisters(SioVariantTable2, SIO_VARIANT_WRITES);
    case 1: return WriteSioRegisters(SioVariantTable1, SIO_VARIANT_WRITES);
    default: return EFI_SUCCESS;
  }
}

EFI_STATUS ApplySetupToSio(const EFI_PEI_SERVICES** PeiServices) {
  VOID* ppi = nullptr;
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariablePpiGuid, 0, nullptr, &ppi);
  if (EfiError(status)) return status;
  const auto* variables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE_PPI*>(ppi);
  UINT8 setup[SETUP_VARIABLE_SIZE];
  // Goes in as the buffer's capacity and comes back as the variable's length, which the check on
  // byte 17 relies on.
  UINTN size = sizeof(setup);
  status = variables->GetVariable(PeiServices, u"Setup", &gSetupVariableGuid, nullptr, &size, setup);
  if (EfiError(status)) return status;
  // A "Setup" that ends before the byte is not read past its end: it counts as missing.
  if (size <= SETUP_SIO_BYTE) return EFI_NOT_FOUND;
  // Only 1 clears the bit; 0, 2 and 0xFF all set it.
  bool bitClear = setup[SETUP_SIO_BYTE] == 1;
  // The index write selects the register for both the read and the write that follow, so no other
  // index write may come between them.
  PortWrite8(SIO_INDEX_PORT, kSioSetupRegister);
  UINT8 value = PortRead8(SIO_DATA_PORT);
  // Bits 1-7 are kept: 0x35 becomes 0x34 when clearing, and 0x34 becomes 0x35 when setting.
  value = bitClear ? (UINT8)(value & ~1u) : (UINT8)(value | 1u);
  PortWrite8(SIO_DATA_PORT, value);
  return EFI_SUCCESS;
}
