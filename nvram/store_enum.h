// Walking the variables of a store given as a byte range, in store order.
#pragma once

#include "nvram/store_map.h"
#include "pi/guid.h"
#include "pi/status.h"

namespace nvram {

// NvramNextVariableName over Store (see nvram/nvram_store.h for the contract). Cursor is
// the logical offset where the walk goes on.
EFI_STATUS NextVariable(const StoreView& Store, UINT32* VariableNameSize, CHAR16* VariableName,
                        EFI_GUID* VendorGuid, UINT32* Cursor);

}  // namespace nvram
