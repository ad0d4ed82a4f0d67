// EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI, installed under a section definition GUID.
#pragma once

#include "pi/status.h"

// Lets a decoder for one GUID-defined section format be called: the whole section goes in, and a
// buffer, its size and an authentication status come out.
struct EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_EXTRACT_GUIDED_SECTION)(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* This,
                                                          const VOID* InputSection, VOID** OutputBuffer,
                                                          UINT32* OutputSize, UINT32* AuthenticationStatus);
struct EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI {
  EFI_PEI_EXTRACT_GUIDED_SECTION ExtractSection;
};
