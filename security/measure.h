// Measurements: hash, extend every active bank, log. The state is the TPM status HOB, found
// anew on every call (the HOB list moves into memory at migration).
#pragma once

#include "pi/services.h"
#include "security/tpm_status_hob.h"

namespace tcg {

// The status HOB of this boot, or null before the measuring PEIM made it.
TpmStatusHob* FindTpmStatus(const EFI_PEI_SERVICES** PeiServices);

// True when measurements go to the TPM and the log (a TPM started, not on S3 resume).
bool Measuring(const TpmStatusHob& Status);

// Measures DataSize bytes of Data into Pcr and logs the event: the statuses of
// MEASURE_PPI.MeasureBlob (measure_ppi.h).
EFI_STATUS MeasureData(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, UINT32 Pcr, UINT32 EventType,
                       const VOID* Data, UINTN DataSize, const VOID* Event, UINT32 EventSize);

// Logs an event whose digests are given (a separator, whose data is its event): extended
// while the TPM works, logged even after it failed.
EFI_STATUS ExtendAndLog(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, UINT32 Pcr,
                        UINT32 EventType, const tpm::DigestSet& Digests, const VOID* Event, UINT32 EventSize);

// After a failure the PCRs must not pass for a sound boot: PCRs 0-7 (the platform firmware's)
// each get an error separator (EV_SEPARATOR, data 1), extended as far as the TPM still takes
// commands and logged in any case.
void CloseWithErrorSeparators(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status);

// A firmware volume as published (Base, Length) into PCR 0 as EV_EFI_PLATFORM_FIRMWARE_BLOB2
// named "Fv(<volume name>)", once: a volume already measured is not measured again.
//   EFI_SUCCESS, EFI_ALREADY_STARTED (measured before), EFI_INVALID_PARAMETER (a range
//   shorter than a volume header or past the end of the address space: reported, not
//   hashed), the statuses of MeasureData
EFI_STATUS MeasureVolume(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, UINTN Base, UINT64 Length);

// Every volume the HOB list hands to DXE (FV and FV2 HOBs) that no announcement measured: a
// volume DXE dispatches from is never left out of the log (a recovery image's volumes that
// the capsule rules keep from being announced, for one). Called at the end of PEI.
void MeasureHandedOffVolumes(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status);

// The BLOB2 description of a volume: "Fv(XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)" with the name
// of its extended header, "Fv(0xXXXXXXXX)" with its base when it has none. Returns the length
// (at most kVolumeDescriptionMax); Text need not end with a zero.
constexpr UINT32 kVolumeDescriptionMax = 40;
UINT32 VolumeDescription(const VOID* Volume, UINT64 Length, UINTN Base, char* Text);

}  // namespace tcg
