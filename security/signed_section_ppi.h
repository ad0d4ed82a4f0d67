// The GUID-defined section extraction PPI for signed sections (installed under
// EFI_CERT_TYPE_RSA2048_SHA256_GUID), and the checking both it and the policy use.
#pragma once

#include "pi/ppi/guided_section_extraction.h"
#include "security/verify_state.h"

extern const EFI_PEI_PPI_DESCRIPTOR gSignedSectionPpiDescriptor;

// ExtractSection: the signed data, in place, as the output section stream.
// EFI_SUCCESS with *AuthenticationStatus EFI_AUTH_STATUS_IMAGE_SIGNED, plus
// EFI_AUTH_STATUS_TEST_FAILED when the key is not trusted or the signature does not verify
// (what to do with such data is the policy's choice, made per file);
// EFI_INVALID_PARAMETER for a null argument or a section of another definition GUID;
// EFI_VOLUME_CORRUPTED when the section is too short for its header and cert block or its
// DataOffset does not end the block; EFI_UNSUPPORTED when the block names another hash;
// EFI_NOT_READY when the verifier's state is missing.
EFI_STATUS EFIAPI ExtractSignedSection(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* This, const VOID* InputSection,
                                       VOID** OutputBuffer, UINT32* OutputSize, UINT32* AuthenticationStatus);

// The verdict on the signed section at Section (its own size bounds it), checked once and
// remembered in State. Fills *View when the section is well formed.
Verdict CheckSection(VerifyState* State, const VOID* Section, SignedSectionView* View);
