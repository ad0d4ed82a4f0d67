// The two read-only variable PPIs, published together from one pool record and sharing
// one enumeration cursor.
#pragma once

#include "pi/ppi.h"
#include "pi/ppi/read_only_variable.h"

struct VariablePpiInstance {
  EFI_PEI_READ_ONLY_VARIABLE2_PPI Variable2;
  EFI_PEI_READ_ONLY_VARIABLE_PPI Variable;
  EFI_PEI_PPI_DESCRIPTOR Descriptors[2];
  UINT32 EnumerationCursor;
};

#if defined(__i386__)
static_assert(sizeof(VariablePpiInstance) == 44, "the instance is 44 bytes");
static_assert(offsetof(VariablePpiInstance, Variable) == 8, "older PPI at 8");
static_assert(offsetof(VariablePpiInstance, Descriptors) == 16, "descriptors at 16");
static_assert(offsetof(VariablePpiInstance, EnumerationCursor) == 40, "cursor at 40");
#endif

// GetVariable of both PPIs: the first argument (This, or PeiServices for the older PPI)
// is not used. Returns NvramGetVariable's status unchanged: EFI_SUCCESS,
// EFI_BUFFER_TOO_SMALL (size needed in *DataSize), EFI_NOT_FOUND, EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI VariablePpiGetVariable(const VOID* Unused, const CHAR16* VariableName, const EFI_GUID* VariableGuid,
                                         UINT32* Attributes, UINTN* DataSize, VOID* Data);

// NextVariableName of the PI PPI, with the cursor of the instance This belongs to. Returns
// NvramNextVariableName's status unchanged: EFI_SUCCESS, EFI_BUFFER_TOO_SMALL (size
// needed in *VariableNameSize), EFI_NOT_FOUND, EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI VariablePpiNextVariableName(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* This, UINTN* VariableNameSize,
                                              CHAR16* VariableName, EFI_GUID* VariableGuid);

// GetNextVariableName of the older PPI: finds the PI PPI and goes on with its cursor.
// Returns NvramNextVariableName's status unchanged, or LocatePpi's when the PI PPI is not
// there (no buffer is touched then), or EFI_INVALID_PARAMETER for a null PeiServices.
EFI_STATUS EFIAPI VariablePpiGetNextVariableName(const EFI_PEI_SERVICES** PeiServices, UINTN* VariableNameSize,
                                                 CHAR16* VariableName, EFI_GUID* VendorGuid);

// Pre-memory init-list entry: builds the instance in pool and installs both PPIs with one
// InstallPpi call.
//   EFI_OUT_OF_RESOURCES  the pool allocation failed; nothing is installed
//   other                 InstallPpi's status
EFI_STATUS EFIAPI InstallVariablePpis(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
