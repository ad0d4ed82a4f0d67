// The named outcomes of talking to the TPM: the transport's, the commands' and the
// measurements'. A status travels in the TPM status HOB and in status-code reports.
#pragma once

#include "pi/base.h"

namespace tpm {

enum class Status : UINT32 {
  Success = 0,
  NoTpm = 1,                 // the TIS registers float (no device) or never turn valid
  UnsupportedInterface = 2,  // not a FIFO interface
  LocalityNotGranted = 3,
  NotReady = 4,              // commandReady never came
  BurstTimeout = 5,          // burstCount stayed 0
  StatusNeverValid = 6,      // stsValid never came
  ExpectMismatch = 7,        // the TPM wanted more bytes, or fewer, than the command has
  ResponseTimeout = 8,       // dataAvail never came
  ResponseTooLarge = 9,      // the response's size field exceeds the buffer
  ResponseMalformed = 10,    // a size field below the header, or bytes past the announced end
  CommandTooLarge = 11,      // a command that does not fit its buffer (a caller's fault)
  ResponseCode = 12,         // the TPM answered with a non-zero response code
  BadResponse = 13,          // a response field runs past the response or contradicts the command
  UnsupportedBank = 14,      // an active PCR bank this firmware cannot hash
  NoBanks = 15,              // no active bank this firmware can hash
  StartupStateFailed = 16,   // resume from S3 without the TPM's saved state
};

// "no-tpm", "locality-not-granted" ...: the name the logs show.
const char* StatusName(Status Value);

}  // namespace tpm
