// The board's variable store, read in place at NVRAM_STORE_BASE: no copy, no allocation,
// one linear walk per call. The store is read afresh on every call.
#pragma once

#include "nvram/store_format.h"
#include "pi/guid.h"
#include "pi/status.h"

typedef EFI_STATUS (*NVRAM_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                                         UINT32* DataSize, VOID* Data);
typedef EFI_STATUS (*NVRAM_NEXT_VARIABLE_NAME)(UINT32* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid,
                                               UINT32* Cursor);

// The store's two operations and its block geometry, the one way other modules reach them.
struct NvramStoreInterface {
  NVRAM_GET_VARIABLE GetVariable;
  NVRAM_NEXT_VARIABLE_NAME NextVariableName;
  UINT32 BlockCount;
  UINT32 BlockSize;
};

extern const NvramStoreInterface NvramStoreConfig;

// The data and attribute word of the first live variable named VariableName under
// VendorGuid, in logical store order. Attributes is optional; *DataSize is the size of
// Data on entry and the variable's data size on return.
//   EFI_SUCCESS            the data is in Data
//   EFI_BUFFER_TOO_SMALL   *DataSize is the size needed; *Attributes is written
//   EFI_NOT_FOUND          no such variable before the walk ended (erased or damaged
//                          header, a Size the walk cannot step by, end of the record
//                          area); a torn record is stepped over
//   EFI_INVALID_PARAMETER  a null or empty name, a null GUID or DataSize, or Data null
//                          while *DataSize is not 0; the store is not read
EFI_STATUS NvramGetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                            UINT32* DataSize, VOID* Data);

// The next live variable in store order after *Cursor; an empty VariableName starts over.
// Only a store without a block map can be enumerated.
//   EFI_SUCCESS            VariableName and VendorGuid hold the next variable
//   EFI_BUFFER_TOO_SMALL   *VariableNameSize is the size needed; VendorGuid is written and
//                          the cursor stays on the variable
//   EFI_NOT_FOUND          no more variables, a block map in force, or a damaged record
//   EFI_INVALID_PARAMETER  a null pointer or a *VariableNameSize of 0
EFI_STATUS NvramNextVariableName(UINT32* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid,
                                 UINT32* Cursor);
