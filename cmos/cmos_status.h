// Record operations for its users: the status report, publishing the record, and the
// record's address kept in registers 0x42-0x45.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// GetStatus: registers 0x0E and 0x0D, and a summary byte: with a good battery what the sticky
// bits gathered over past boots, with a bad one this boot's flags.
//   EFI_SUCCESS; EFI_INVALID_PARAMETER (Report is null).
EFI_STATUS EFIAPI GetStatus(CmosServices* This, CmosStatusReport* Report);
// InstallSelf: installs the record as the CmosServices PPI; sets CMOS_PPI_INSTALLED, or on
// failure CMOS_PPI_INSTALL_FAILED. Returns the InstallPpi status.
EFI_STATUS EFIAPI InstallSelf(CmosServices* This);
// StoreRecordAddress: Value (0: the record's own address) into registers 0x42 (bits 31-24)
// to 0x45, always on the hardware. EFI_SUCCESS; EFI_DEVICE_ERROR (no CMOS_BATTERY_GOOD).
EFI_STATUS EFIAPI StoreRecordAddress(CmosServices* This, UINT32 Value);
// LoadRecordAddress: the value of registers 0x42-0x45 from the hardware.
//   EFI_SUCCESS; EFI_DEVICE_ERROR (no CMOS_BATTERY_GOOD); EFI_INVALID_PARAMETER (Value is null).
EFI_STATUS EFIAPI LoadRecordAddress(CmosServices* This, UINT32* Value);

}  // namespace cmos
