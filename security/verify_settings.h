// The verifier's settings, files of the boot volume: the trusted keys (trusted_keys.h) and
// the policy, a small text file: "enforce" (also when the file is absent) or "log-only"
// (development: untrusted files run and are reported).
#pragma once

#include "pi/firmware_volume.h"
#include "security/verify_state.h"

PI_GUID(gVerifyPolicyFileGuid, 0x3E5A7C21, 0x9B4D, 0x4F86, 0xA2, 0x1C, 0x6D, 0x8E, 0x0F, 0x3B, 0x57, 0x94);

// The policy a file's Length bytes name: LogOnly only for "log-only" (a line end may
// follow); *Known is false when the text names neither policy.
VerifyMode ReadPolicy(const UINT8* Data, UINT32 Length, bool* Known);

// Fills State's boot volume, keys and mode from the files of BootVolume, reporting a missing
// key list (nothing outside the boot volume can run then) and a policy file it cannot read.
void ReadSettings(const EFI_PEI_SERVICES** PeiServices, VerifyState* State, const EFI_FIRMWARE_VOLUME_HEADER* BootVolume);
