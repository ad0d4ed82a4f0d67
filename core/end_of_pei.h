// The end of dispatch: hand-over to the DXE IPL.
#pragma once

#include "core/private_data.h"
#include "pi/sec_handoff.h"

// The DXE IPL returned a second time: PEI has nothing left to do, and the core halts.
#define SC_DXE_IPL_RETURNED 0x030F8008u

// Reports a boot without permanent memory, then calls the DXE IPL; if it returns,
// dispatches once more and calls it again. Halts after reporting SC_DXE_IPL_MISSING when
// there is no DXE IPL PPI. Reports SC_DXE_IPL_RETURNED (an unrecovered error) and returns
// EFI_NOT_FOUND when the IPL returned twice.
EFI_STATUS FinishPei(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private);
