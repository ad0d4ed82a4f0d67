// The GUID-defined section extraction PPI for CRC32 sections (FC1BCDB0-...): the data follows
// a 32-bit CRC (IEEE 802.3, reflected, as the UEFI CalculateCrc32) in the header.
#pragma once

#include "pi/ppi/guided_section_extraction.h"
#include "pi/services.h"

extern const EFI_PEI_PPI_DESCRIPTOR gCrc32SectionPpiDescriptor;

// ExtractSection: the data after the CRC, in place.
// EFI_SUCCESS with *AuthenticationStatus 0 when the CRC matches; EFI_CRC_ERROR when it does
// not (the section search drops the authentication status, so damaged data is never
// handed out);
// EFI_INVALID_PARAMETER for a null argument or a section of another definition GUID;
// EFI_VOLUME_CORRUPTED when the section cannot hold its header and CRC or its DataOffset
// lies outside it.
EFI_STATUS EFIAPI ExtractCrc32Section(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* This, const VOID* InputSection,
                                      VOID** OutputBuffer, UINT32* OutputSize, UINT32* AuthenticationStatus);

// The CRC32 of Length bytes.
UINT32 Crc32(const UINT8* Data, UINT32 Length);
