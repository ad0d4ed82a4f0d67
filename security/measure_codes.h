// The status codes of the measured-boot PEIM (class software, subclass PEI module, OEM
// range 0x81xx). Errors carry a line of text naming the failure.
#pragma once

#include "pi/status_code.h"

#define SC_MEASURE_DEBUG 0x03038100u          // debug: a measurement, as text
#define SC_TPM_STARTED 0x03038101u            // progress: TPM started, banks read
#define SC_TPM_NOT_FOUND 0x03038102u          // error minor: no TPM; the boot goes on unmeasured
#define SC_TPM_START_FAILED 0x03038103u       // error major: Startup/SelfTest/GetCapability failed
#define SC_TPM_EXTEND_FAILED 0x03038104u      // error major: a measurement failed; PCRs 0-7 separated
#define SC_MEASUREMENT_UNEXTENDED 0x03038105u  // error major: logged, not extended (after a failure)
#define SC_TPM_S3_STARTED 0x03038106u         // progress: Startup(STATE) on S3 resume, nothing measured
#define SC_VOLUME_NOT_MEASURABLE 0x03038107u  // error minor: an announced range no volume fits in
