// The end of dispatch: hand-over to the DXE IPL.
#pragma once

#include "core/private_data.h"
#include "pi/sec_handoff.h"

// Reports a boot without permanent memory, then calls the DXE IPL; if it returns,
// dispatches once more and calls it again. Halts after reporting SC_DXE_IPL_MISSING when
// there is no DXE IPL PPI. Returns EFI_NOT_FOUND when the IPL returned twice.
EFI_STATUS FinishPei(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private);
