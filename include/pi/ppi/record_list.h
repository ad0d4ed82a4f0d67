// RecordListPpi, which hands out the 8-byte records another platform module publishes through
// RecordListSourcePpi (a u32 count followed by that many records).
#pragma once

#include "pi/services.h"

PI_GUID(gRecordListPpiGuid, 0x6F8C2B35, 0xFEF4, 0x448D, 0x82, 0x56, 0xE1, 0x1B, 0x19, 0xD6, 0x10, 0x77);
PI_GUID(gRecordListSourcePpiGuid, 0xA7E2CE72, 0xDC32, 0x4BC0, 0x9E, 0x35, 0xFE, 0xB3, 0x0A, 0xE5, 0xCC, 0x47);

#define RECORD_LIST_RECORD_SIZE 8

#pragma pack(push, 1)
struct RecordListSourcePpi {
  UINT32 Count;
  UINT8 Records[];  // Count records of RECORD_LIST_RECORD_SIZE bytes
};
#pragma pack(pop)

typedef EFI_STATUS(EFIAPI* RECORD_LIST_GET)(const EFI_PEI_SERVICES** PeiServices, UINT64* Size, VOID* Buffer);

struct RecordListPpi {
  RECORD_LIST_GET GetRecordList;
};
