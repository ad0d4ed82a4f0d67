// The measurement PPI of the measured-boot PEIM, for other PEIMs: measures a blob of data
// into a PCR of every active bank and logs it with the event type and event data given.
//
//   #include "security/measure_ppi.h"
//   MEASURE_PPI* m;  // LocatePpi(&gMeasurePpiGuid)
//   m->MeasureBlob(PeiServices, 7, tcg::EV_EFI_VARIABLE_DRIVER_CONFIG, data, size, event, eventSize);
//
// With no TPM (or on S3 resume) nothing is measured or logged and the call returns
// EFI_NOT_STARTED; a module that must measure before it trusts something can tell from that.
#pragma once

#include "pi/services.h"

PI_GUID(gMeasurePpiGuid, 0x5F3B8C21, 0x9D46, 0x4A7E, 0xB2, 0x0C, 0x61, 0xE8, 0x4D, 0x93, 0x7A, 0x15);

struct MEASURE_PPI;

// Hashes Data (DataSize bytes) with every active bank, extends PCR Pcr (0..23) with the
// digests and logs an event of EventType whose event data is EventData (EventDataSize bytes).
//   EFI_SUCCESS            measured and logged
//   EFI_INVALID_PARAMETER  Pcr above 23, or a null pointer with a non-zero size
//   EFI_NOT_STARTED        no TPM in use in this boot (none found, S3 resume, start failed)
//   EFI_DEVICE_ERROR       the TPM failed: the event is logged, error separators closed
//                          PCRs 0-7 and the status HOB names the failure
//   EFI_OUT_OF_RESOURCES   no HOB for the record
typedef EFI_STATUS(EFIAPI* MEASURE_BLOB)(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType,
                                         const VOID* Data, UINT32 DataSize, const VOID* EventData,
                                         UINT32 EventDataSize);

struct MEASURE_PPI {
  MEASURE_BLOB MeasureBlob;
};
