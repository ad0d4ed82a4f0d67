// The extension points of the status-code module: null-terminated lists run first to last.
//
// platform/status_code_lists.cpp defines the default lists; a board replaces that file by its
// own file of the same name to add listeners, and includes this header to stay in step.
#pragma once

#include "pi/services.h"

namespace status_code {

// Sees the type and value of every report.
typedef EFI_STATUS(EFIAPI* BasicStatusCodeListener)(const EFI_PEI_SERVICES** PeiServices,
                                                    EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value);
// Sees every report with all of its arguments.
typedef EFI_STATUS(EFIAPI* FullStatusCodeListener)(const EFI_PEI_SERVICES** PeiServices,
                                                   EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value,
                                                   UINT32 Instance, const EFI_GUID* CallerId,
                                                   const EFI_STATUS_CODE_DATA* Data);
// Puts one checkpoint byte where the board shows checkpoints.
typedef VOID(EFIAPI* CheckpointWriter)(const EFI_PEI_SERVICES** PeiServices, UINT8 Checkpoint);
// Saves or restores the state a beep pattern disturbs, in one byte owned by the caller.
typedef VOID(EFIAPI* BeepStateHook)(const EFI_PEI_SERVICES** PeiServices, UINT8* Saved);
// Raises or drops the board's signal around a tone.
typedef VOID(EFIAPI* BeepSignalHook)(const EFI_PEI_SERVICES** PeiServices);

extern const BasicStatusCodeListener BasicStatusCodeListeners[];
extern const FullStatusCodeListener FullStatusCodeListeners[];
extern const CheckpointWriter CheckpointWriters[];
extern const BeepStateHook BeepSaveHooks[];
extern const BeepStateHook BeepRestoreHooks[];
extern const BeepSignalHook BeepSignalOnHooks[];
extern const BeepSignalHook BeepSignalOffHooks[];

}  // namespace status_code
