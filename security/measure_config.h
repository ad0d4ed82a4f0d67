// PCR 1: the configuration PEI acted on. At the end of PEI the boot mode goes in as an
// EV_PLATFORM_CONFIG_FLAGS event and every variable PEI reads that changes the boot (the
// memory-type table, the memory-overwrite request, the board's setup) as
// EV_EFI_VARIABLE_DRIVER_CONFIG, in the UEFI_VARIABLE_DATA form.
#pragma once

#include "pi/services.h"
#include "security/tpm_status_hob.h"

namespace tcg {

// Measures the boot mode and the variables that exist; a missing variable is not measured.
// Returns the first failure of MeasureData, or EFI_SUCCESS.
EFI_STATUS MeasureConfiguration(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status);

}  // namespace tcg
