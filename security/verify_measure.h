// What the verifier decides by is measured into PCR 7 (the policy PCR) when the measured-boot
// PEIM offers its measurement PPI: the policy file's text and the trusted-keys list, so that
// an attestation tells which keys and which policy admitted the firmware.
#pragma once

#include "pi/services.h"

#include "security/verify_state.h"

// The notification on the measurement PPI (flash); the measurements are made when it is
// installed. The verifier registers a copy next to its state.
extern const EFI_PEI_NOTIFY_DESCRIPTOR gMeasureVerifySettingsNotify;

// Measures the settings of State once, if the measurement PPI is installed and its TPM is in
// use; the verifier calls it again when memory comes and at the end of PEI, since the PPI is
// installed before its TPM starts. Nothing without State.
void TryMeasureVerifySettings(const EFI_PEI_SERVICES** PeiServices, VerifyState* State);
