/*
 * Answers the platform's questions about first boot, boot processor, battery and RTC power. The
 * hooks receive the PEI services but not the record, so the battery test drives the RTC ports
 * itself instead of going through AccessRegister.
 */
#include "cmos/cmos_hooks.h"

#include "core/processor.h"
#include "pi/ppi/read_only_variable.h"
#include "platform/pci_direct.h"

namespace cmos {

namespace {

constexpr UINT32 kApicBaseMsr = 0x1B;
constexpr UINT64 kApicBaseBsp = 1u << 8;
constexpr UINT8 kRtcIndexRegisterD = 0x8D;  // register D, NMI masked
constexpr UINT8 kRtcDValid = 0x80;
constexpr UINT8 kLpcDevice = 0x1F;
constexpr UINT8 kLpcRtcPowerRegister = 0xA4;
constexpr UINT8 kLpcRtcPowerLost = 1u << 2;

BOOLEAN IsFirstBoot(const EFI_PEI_SERVICES** PeiServices) {
  VOID* ppi = nullptr;
  if (EfiError((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariablePpiGuid, 0, nullptr, &ppi))) return TRUE;
  auto* variables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE_PPI*>(ppi);
  // The status decides, not the counter's value. A variable larger than these 4 bytes also fails
  // the call and so counts as a first boot.
  UINT32 counter = 0;
  UINTN size = sizeof counter;
  EFI_STATUS status =
      variables->GetVariable(PeiServices, u"MonotonicCounter", &gEfiGlobalVariableGuid, nullptr, &size, &counter);
  return EfiError(status) ? TRUE : FALSE;
}

// Each processor has its own copy of this MSR, so the answer concerns the one running the code.
BOOLEAN IsBootProcessor(const EFI_PEI_SERVICES**) { return (ReadMsr(kApicBaseMsr) & kApicBaseBsp) ? TRUE : FALSE; }

BOOLEAN AllowFirstBootDefaults(const EFI_PEI_SERVICES**) { return TRUE; }

BOOLEAN IsBatteryGood(const EFI_PEI_SERVICES**) {
  PortWrite8(0x70, kRtcIndexRegisterD);
  return (PortRead8(0x71) & kRtcDValid) ? TRUE : FALSE;
}

}  // namespace

// The four hooks share one type, so the compiler cannot catch a wrong order; it must match
// CmosPlatformHookTable.
constexpr CmosPlatformHookTable CmosPlatformHooks = {IsFirstBoot, IsBootProcessor, AllowFirstBootDefaults,
                                                     IsBatteryGood};

BOOLEAN IsRtcPowerGood(const EFI_PEI_SERVICES**) {
  // The bit reports a loss, hence the inversion: a byte of 0x04 gives FALSE.
  return (PciConfigRead8(0, kLpcDevice, 0, kLpcRtcPowerRegister) & kLpcRtcPowerLost) ? FALSE : TRUE;
}

}  // namespace cmos
