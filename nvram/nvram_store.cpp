#include "nvram/nvram_store.h"

#include "nvram/store_enum.h"
#include "nvram/store_lookup.h"

constexpr NvramStoreInterface NvramStoreConfig = {NvramGetVariable, NvramNextVariableName, NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};

EFI_STATUS NvramGetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                            UINT32* DataSize, VOID* Data) {
  return nvram::LookupVariable(nvram::FlashStore(), VariableName, VendorGuid, Attributes, DataSize, Data);
}

// Enumeration runs in no boot of this board: built for size within its -Os unit.
__attribute__((minsize)) EFI_STATUS NvramNextVariableName(UINT32* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid,
                                 UINT32* Cursor) {
  return nvram::NextVariable(nvram::FlashStore(), VariableNameSize, VariableName, VendorGuid, Cursor);
}
