// What PEI's measurements left for DXE (GUID HOB tcg::kTpmStatusHobGuid): whether a TPM was
// found and started, its active banks, what failed, the volumes measured and the cost. The
// measuring PEIM keeps its own state in this HOB too, so it is the one record of the boot.
#pragma once

#include "security/tcg_event_log.h"
#include "security/tpm2_algs.h"
#include "security/tpm_tis.h"

namespace tcg {

constexpr UINT32 kTpmStatusVersion = 2;
constexpr UINT32 kMaxMeasuredVolumes = 16;

// Flags.
constexpr UINT32 kTpmFound = 0x01,     // the TIS registers answered
                 kTpmStarted = 0x02,   // Startup succeeded; measurements go to the TPM
                 kTpmFailed = 0x04,    // a command failed after the start: see Failure*
                 kS3Resume = 0x08,     // Startup(STATE) on S3 resume; nothing measured
                 kUnknownBank = 0x10,  // an active bank this firmware cannot hash (left unextended)
                 kLogFull = 0x20;      // a HOB for a record could not be made

// PEI's addresses are 32-bit; 8 bytes an entry keep the HOB small in temporary RAM.
struct MeasuredVolume {
  UINT32 Base;
  UINT32 Length;
};

struct TpmStatusHob {
  UINT32 Version;
  UINT32 Flags;
  tpm::BankSet ActiveBanks;
  UINT32 FailureStatus;        // tpm::Status of the first failure, 0 when none
  UINT32 FailureResponseCode;  // the TPM's response code when FailureStatus is ResponseCode
  UINT32 FailureEvent;         // the log record whose extend failed first
  UINT32 DidVid;
  UINT32 InterfaceId;
  UINT32 EventCount;  // records logged, its "Spec ID Event03" header included
  UINT32 Unextended;  // measurements logged but not extended after the failure
  UINT32 VolumeCount;
  UINT32 Reserved;
  UINT64 BytesHashed;             // bytes hashed, counted once per bank
  UINT64 HashInstructions;        // time-stamp counts spent hashing
  UINT64 MeasureInstructions;     // time-stamp counts spent measuring (hash, extend, log), TPM waits apart
  UINT64 TisBase;                 // the TPM's registers (locality 0)
  UINT64 TpmWaitInstructions;     // time-stamp counts spent waiting on the TPM, measuring's included
  MeasuredVolume Volumes[kMaxMeasuredVolumes];
};
// PEI (32-bit) writes it, DXE (64-bit) reads it: one layout for both.
static_assert(sizeof(TpmStatusHob) == 88 + 8 * kMaxMeasuredVolumes, "TpmStatusHob layout");
static_assert(offsetof(TpmStatusHob, BytesHashed) == 48 && offsetof(TpmStatusHob, TisBase) == 72 &&
                  offsetof(TpmStatusHob, TpmWaitInstructions) == 80,
              "TpmStatusHob offsets");

// The fastest time-stamp counter expected (4 GHz): on a slower one every wait is longer
// than the interface asks, never shorter.
constexpr tpm::TisClock kTisClock = {4000000, 4000000};

// The transport to the TPM the status names; its waits add up in the status.
inline tpm::Tis DeviceOf(TpmStatusHob& Status) {
  return {(UINTN)Status.TisBase, kTisClock, &Status.TpmWaitInstructions};
}

}  // namespace tcg
