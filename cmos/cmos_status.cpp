#include "cmos/cmos_status.h"

#include "cmos/cmos_access.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_tables.h"

namespace cmos {

namespace {

// Packed, as the flag tables are: constant data that needs no alignment.
#pragma pack(push, 1)
struct SummaryBit {
  UINT32 Flag;
  UINT16 Token;
  UINT8 Bit;
};
#pragma pack(pop)

// In the order the sticky bits are read.
constexpr SummaryBit kSummary[] = {
    {CMOS_RTC_POWER_LOST, CMOS_TOKEN_STICKY_RTC_POWER_LOST, CMOS_STATUS_RTC_POWER_LOST},
    {CMOS_DEFAULTS_LOADED, CMOS_TOKEN_STICKY_DEFAULTS_LOADED, CMOS_STATUS_DEFAULTS_LOADED},
    {CMOS_FIRST_BOOT, CMOS_TOKEN_STICKY_FIRST_BOOT, CMOS_STATUS_FIRST_BOOT},
    {CMOS_CHECKSUM_BAD, CMOS_TOKEN_STICKY_CHECKSUM_BAD, CMOS_STATUS_CHECKSUM_BAD},
};

// Bits 7 and 6 of Summary belong to the caller and survive: 0xC5 on entry contributes 0xC0. The
// caller must therefore set Summary before the call.
constexpr UINT8 kCallerBits = 0xC0;

}  // namespace

EFI_STATUS EFIAPI GetStatus(CmosServices* This, CmosStatusReport* Report) {
  if (!Report) return EFI_INVALID_PARAMETER;
  Report->DiagnosticRegister = CMOS_REG_DIAGNOSTIC;
  Report->RtcDRegister = CMOS_REG_RTC_D;
  HardwareAccess(This, CMOS_READ, CMOS_REG_RTC_D, 0, &Report->RtcDValue);
  HardwareAccess(This, CMOS_READ, CMOS_REG_DIAGNOSTIC, 0, &Report->DiagnosticValue);
  UINT8 summary = (UINT8)(Report->Summary & kCallerBits);
  if (TestAllFlags(This, CMOS_MEMORY_MODE)) summary |= CMOS_STATUS_MEMORY_MODE;
  bool battery = TestAllFlags(This, CMOS_BATTERY_GOOD);
  if (!battery) summary |= CMOS_STATUS_BATTERY_BAD;
  for (const SummaryBit& s : kSummary) {
    UINT8 sticky = 0;
    // With a good battery a failed read counts as a clear bit; the record's flag is not used as a
    // fallback.
    bool on = battery ? (!EfiError(ReadCmos(This, s.Token, &sticky)) && sticky) : TestAllFlags(This, s.Flag);
    if (on) summary |= s.Bit;
  }
  Report->Summary = summary;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallSelf(CmosServices* This) {
  auto* descriptor = reinterpret_cast<const EFI_PEI_PPI_DESCRIPTOR*>(reinterpret_cast<UINT8*>(This) +
                                                                     offsetof(CmosServices, ServicesDescriptor));
  EFI_STATUS status = (*This->PeiServices)->InstallPpi(This->PeiServices, descriptor);
  if (EfiError(status)) {
    SetFlags(This, CMOS_PPI_INSTALL_FAILED);
    ClearFlags(This, CMOS_PPI_INSTALLED);
  } else {
    SetFlags(This, CMOS_PPI_INSTALLED);
  }
  return status;
}

EFI_STATUS EFIAPI StoreRecordAddress(CmosServices* This, UINT32 Value) {
  // Zero is replaced before anything is stored, so a caller cannot store zero by passing it.
  if (Value == 0) Value = (UINT32)(UINTN)Validate(This);
  if (!TestAllFlags(This, CMOS_BATTERY_GOOD)) return EFI_DEVICE_ERROR;
  for (UINT32 i = 0; i < 4; ++i) {
    // Most significant byte first: 0x12345678 puts 0x12 in register 0x42, then 0x34, 0x56, and
    // 0x78 in 0x45.
    UINT8 byte = (UINT8)(Value >> (24 - 8 * i));
    HardwareAccess(This, CMOS_WRITE, (UINT16)(CMOS_REG_RECORD_ADDRESS + i), 0xFF, &byte);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LoadRecordAddress(CmosServices* This, UINT32* Value) {
  // The battery is tested before the pointer, so a null Value with a bad battery gives
  // EFI_DEVICE_ERROR.
  if (!TestAllFlags(This, CMOS_BATTERY_GOOD)) return EFI_DEVICE_ERROR;
  if (!Value) return EFI_INVALID_PARAMETER;
  UINT32 v = 0;
  for (UINT32 i = 0; i < 4; ++i) {
    UINT8 byte = 0;
    HardwareAccess(This, CMOS_READ, (UINT16)(CMOS_REG_RECORD_ADDRESS + i), 0, &byte);
    // Undoes the byte order of StoreRecordAddress: 0x12, then 0x1234, 0x123456 and 0x12345678.
    v = v << 8 | byte;
  }
  *Value = v;
  return EFI_SUCCESS;
}

}  // namespace cmos
