// The core's entry from SEC and its main routine, entered once more from the memory copy
// of the image after migration.
#pragma once

#include "core/private_data.h"
#include "pi/sec_handoff.h"

// Called once by SEC: checkpoint CORE_ENTRY_CHECKPOINT, then the main routine. SEC does
// not expect it back, so the processor is halted should the main routine ever return.
extern "C" void EFIAPI CoreEntry(const EFI_SEC_PEI_HAND_OFF* SecCoreData, const EFI_PEI_PPI_DESCRIPTOR* PpiList);

#define CORE_ENTRY_CHECKPOINT 0x10u

// The main routine. OldRecord NULL: first entry from SEC with its PPI list. Otherwise the
// re-entry on the new stack with the pool copy of the previous record (PpiList NULL).
// Returns EFI_NOT_FOUND only after the DXE IPL has returned twice (reported as
// SC_DXE_IPL_RETURNED); halts after reporting that there is no DXE IPL PPI.
EFI_STATUS RunPeiCore(const EFI_SEC_PEI_HAND_OFF* SecCoreData, const EFI_PEI_PPI_DESCRIPTOR* PpiList,
                      CorePrivateData* OldRecord);

// The memory copy's first routine on the new stack, of the stack switch's own type: runs
// RunPeiCore(SecCoreData, NULL, OldRecord) and halts when it returns, as CoreEntry does.
extern "C" void ContinueInMemoryCopy(VOID* SecCoreData, VOID* Unused, VOID* OldRecord);

// Calls each routine of a null-terminated list with (NULL, PeiServices), ignoring results.
void RunInitList(const EFI_PEIM_ENTRY_POINT2* List, const EFI_PEI_SERVICES** PeiServices);

// Re-entry: calls the shadow callbacks that PEIMs recorded in HOBs, in the memory copy of
// each PEIM.
void RunShadowCallbacks(const EFI_PEI_SERVICES** PeiServices);
