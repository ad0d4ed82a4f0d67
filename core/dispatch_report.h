// What the dispatcher tells a firmware engineer, as the core's debug reports: PEIMs that
// did not load, the passes made, and the PEIMs left undispatched with the reason.
#pragma once

#include "core/private_data.h"

// "loading file <name>": the start of a load by the dispatcher, the shadow re-run or the
// migration, so that its line's stamp and the loaded image's line tell what the load cost.
void ReportLoadStart(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle);

// "PEIM <name> not loaded: <status>"
void ReportLoadFailure(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, EFI_STATUS Status);

// "PEIM <name> refused: security <status>, authentication state <n>": loaded, but the
// security check or the loader's authentication state keeps it from running.
void ReportRefused(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, EFI_STATUS Security,
                   UINT32 AuthenticationState);

// "dispatch ended after <n> passes", then one line for each PEIM still pending: whether
// its dependency expression holds it back, as it did in the last pass, or it was tried
// and did not run (not loaded, or refused by security).
void ReportDispatchEnd(CorePrivateData* Private, UINT32 Passes);

// "migrating into permanent memory at <base>, stack <size> bytes"
void ReportMigration(CorePrivateData* Private);
