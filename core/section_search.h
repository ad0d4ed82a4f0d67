// Section search inside a firmware file, through compression and GUID-defined encapsulations.
#pragma once

#include "pi/services.h"

// How many encapsulations deep a search opens; deeper ones are stepped over unopened, so a
// crafted file cannot exhaust the small pre-memory stack.
#define MAX_ENCAPSULATION_DEPTH 16u

// FfsFindSectionData: the data of the first section of SectionType in the file's section
// stream, looking inside every encapsulation whose PPI is installed and opens it.
// Returns EFI_SUCCESS with the data address, EFI_NOT_FOUND with *SectionData NULL, or
// EFI_INVALID_PARAMETER when FileHandle or SectionData is NULL.
EFI_STATUS EFIAPI FfsFindSectionData(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType,
                                     EFI_PEI_FILE_HANDLE FileHandle, VOID** SectionData);

// Searches the Length-byte section stream at Stream, Depth encapsulations below the file.
// Once an encapsulation is opened its content alone gives the answer. A section whose size
// cannot hold its header or runs past the stream ends the search. The authentication status
// of extractions goes to *AuthenticationStatus and is not looked at.
// Returns EFI_SUCCESS with the data address, or EFI_NOT_FOUND with *SectionData NULL.
EFI_STATUS SearchSections(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType, const UINT8* Stream,
                          UINT32 Length, VOID** SectionData, UINT32* AuthenticationStatus, UINT32 Depth = 0);

// FfsFindSectionData for either of two types in one walk: the data of the file's first
// section of SectionType, else of the first section of Fallback the walk passed, which is
// the one a search for Fallback alone would stop at (both walk the same sections in the
// same order up to there). Returns what FfsFindSectionData returns; *FoundType, when given,
// is TRUE when the data is of SectionType.
EFI_STATUS FindSectionOrFallback(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType,
                                 EFI_SECTION_TYPE Fallback, EFI_PEI_FILE_HANDLE FileHandle, VOID** SectionData,
                                 BOOLEAN* FoundType);
