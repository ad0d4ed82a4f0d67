#include "nvram/variable_ppi.h"

#include "core/mem.h"
#include "nvram/nvram_store.h"

// The store speaks in 32-bit sizes, as the PPIs do on this processor.
static_assert(sizeof(UINTN) == sizeof(UINT32), "PEI sizes are 32-bit");

namespace {

// The PI interface is the instance's first member, so its address leads to the cursor.
UINT32* CursorOf(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* Interface) {
  // Interface must be the Variable2 member of a VariablePpiInstance, because the cast reaches
  // memory beyond the interface itself. Moving Variable2 away from offset 0 would make this
  // address wrong.
  return &reinterpret_cast<VariablePpiInstance*>(const_cast<EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(Interface))
              ->EnumerationCursor;
}

EFI_STATUS NextWithCursor(UINTN* VariableNameSize, CHAR16* VariableName, EFI_GUID* VariableGuid, UINT32* Cursor) {
  return NvramStoreConfig.NextVariableName(reinterpret_cast<UINT32*>(VariableNameSize), VariableName, VariableGuid,
                                           Cursor);
}

void FillInstance(VariablePpiInstance* v) {
  v->Variable2.GetVariable = reinterpret_cast<EFI_PEI_GET_VARIABLE2>(VariablePpiGetVariable);
  v->Variable2.NextVariableName = VariablePpiNextVariableName;
  v->Variable.GetVariable = reinterpret_cast<EFI_PEI_GET_VARIABLE>(VariablePpiGetVariable);
  v->Variable.GetNextVariableName = VariablePpiGetNextVariableName;
  // InstallPpi records the descriptors' addresses rather than copying them, so the list and the
  // interfaces it points to must stay in the pool instance and could not be built on the stack.
  v->Descriptors[0] = {EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiReadOnlyVariable2PpiGuid, &v->Variable2};
  // The terminate flag ends the list that InstallPpi walks; without it the walk would run on into
  // EnumerationCursor.
  v->Descriptors[1] = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                       &gEfiPeiReadOnlyVariablePpiGuid, &v->Variable};
  // Offset 0 is the first record, so a first call that passes a non-empty name also begins at the
  // front of the store.
  v->EnumerationCursor = 0;
}

}  // namespace

EFI_STATUS EFIAPI VariablePpiGetVariable(const VOID*, const CHAR16* VariableName, const EFI_GUID* VariableGuid,
                                         UINT32* Attributes, UINTN* DataSize, VOID* Data) {
  return NvramStoreConfig.GetVariable(VariableName, VariableGuid, Attributes, reinterpret_cast<UINT32*>(DataSize),
                                      Data);
}

// The enumeration members and the installer run rarely or once: built for size within this
// -Os unit, whose GetVariable is what the boot spends its time in.
__attribute__((minsize)) EFI_STATUS EFIAPI VariablePpiNextVariableName(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* This, UINTN* VariableNameSize,
                                              CHAR16* VariableName, EFI_GUID* VariableGuid) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return NextWithCursor(VariableNameSize, VariableName, VariableGuid, CursorOf(This));
}

__attribute__((minsize)) EFI_STATUS EFIAPI VariablePpiGetNextVariableName(const EFI_PEI_SERVICES** PeiServices, UINTN* VariableNameSize,
                                                 CHAR16* VariableName, EFI_GUID* VendorGuid) {
  if (PeiServices == nullptr) return EFI_INVALID_PARAMETER;
  VOID* ppi = nullptr;
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid, 0, nullptr, &ppi);
  if (EfiError(status)) return status;
  return NextWithCursor(VariableNameSize, VariableName, VendorGuid,
                        CursorOf(static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(ppi)));
}

__attribute__((minsize)) EFI_STATUS EFIAPI InstallVariablePpis(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  VOID* pool = nullptr;
  if (EfiError(PoolAllocate(PeiServices, sizeof(VariablePpiInstance), &pool)) || pool == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto* instance = static_cast<VariablePpiInstance*>(pool);
  FillInstance(instance);
  return (*PeiServices)->InstallPpi(PeiServices, &instance->Descriptors[0]);
}
