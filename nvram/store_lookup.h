// Finding one variable by name and vendor GUID in a store given as a byte range.
#pragma once

#include "nvram/store_map.h"
#include "pi/guid.h"
#include "pi/status.h"

namespace nvram {

// NvramGetVariable over Store (see nvram/nvram_store.h for the contract). A geometry the
// reader cannot work with holds no variables.
EFI_STATUS LookupVariable(const StoreView& Store, const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                          UINT32* Attributes, UINT32* DataSize, VOID* Data);

}  // namespace nvram
