// EFI_PEI_READ_ONLY_VARIABLE2_PPI and the older EFI_PEI_READ_ONLY_VARIABLE_PPI.
#pragma once

#include "pi/services.h"
#include "pi/variable.h"

// Declares two generations of read-only access to UEFI variables, each with a lookup and an
// enumeration call. The newer one passes its own interface pointer first, the older one the
// services pointer, so the two tables cannot stand in for each other.
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI;

// DataSize goes in as the capacity of Data and comes back as the variable's size.
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_VARIABLE2)(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                                 const CHAR16* VariableName, const EFI_GUID* VariableGuid,
                                                 UINT32* Attributes, UINTN* DataSize, VOID* Data);
// Name and GUID act as the cursor: the previous variable goes in and the next one comes out, so
// keep both unchanged between calls.
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_NEXT_VARIABLE_NAME2)(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                                           UINTN* VariableNameSize, CHAR16* VariableName,
                                                           EFI_GUID* VariableGuid);
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI {
  EFI_PEI_GET_VARIABLE2 GetVariable;
  EFI_PEI_GET_NEXT_VARIABLE_NAME2 NextVariableName;
};

typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_VARIABLE)(const EFI_PEI_SERVICES** PeiServices, const CHAR16* VariableName,
                                                const EFI_GUID* VendorGuid, UINT32* Attributes, UINTN* DataSize,
                                                VOID* Data);
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_NEXT_VARIABLE_NAME)(const EFI_PEI_SERVICES** PeiServices,
                                                          UINTN* VariableNameSize, CHAR16* VariableName,
                                                          EFI_GUID* VendorGuid);
struct EFI_PEI_READ_ONLY_VARIABLE_PPI {
  EFI_PEI_GET_VARIABLE GetVariable;
  EFI_PEI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
};
