#include "board/qemu/peim/memory_init/s3_memory.h"

#include "board/qemu/board_map.h"
#include "board/qemu/lib/s3_records.h"
#include "pi/hob.h"

namespace board {

namespace {

EFI_STATUS Reserve(const EFI_PEI_SERVICES** PeiServices, UINT64 Base, UINT64 Length) {
  VOID* hob = nullptr;
  EFI_STATUS status =
      (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_MEMORY_ALLOCATION, sizeof(EFI_HOB_MEMORY_ALLOCATION), &hob);
  if (status != EFI_SUCCESS) return status;
  EFI_HOB_MEMORY_ALLOCATION_HEADER& a = static_cast<EFI_HOB_MEMORY_ALLOCATION*>(hob)->AllocDescriptor;
  a.Name = EFI_GUID{};
  a.MemoryBaseAddress = Base;
  a.MemoryLength = Length;
  a.MemoryType = EfiReservedMemoryType;
  for (UINT8& b : a.Reserved) b = 0;
  return EFI_SUCCESS;
}

S3MemoryRecord* Record() { return reinterpret_cast<S3MemoryRecord*>((UINTN)BOARD_S3_MEMORY_RECORD); }

}  // namespace

EFI_STATUS KeepS3Region(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map) {
  EFI_STATUS status = Reserve(PeiServices, 0, BOARD_LOW_RESERVED_SIZE);
  if (status == EFI_SUCCESS) status = Reserve(PeiServices, BOARD_TEMP_RAM_BASE, BOARD_TEMP_RAM_SIZE);
  if (status == EFI_SUCCESS) status = Reserve(PeiServices, Map.S3Base, Map.S3Size);
  if (status == EFI_SUCCESS) WriteS3MemoryRecord(Record(), Map.S3Base, Map.S3Size);
  return status;
}

bool RecordedS3Region(const MemoryMap& Map, UINT64* Base, UINT64* Size, const char** Why) {
  const S3MemoryRecord record = *Record();
  const S3RecordState state = CheckS3MemoryRecord(record);
  if (state != S3RecordState::Valid) {
    *Why = S3RecordStateName(state);
    return false;
  }
  if (!InsideRam(Map, record.Base, record.Size)) {
    *Why = "the region is not RAM of this machine";
    return false;
  }
  *Base = record.Base;
  *Size = record.Size;
  return true;
}

}  // namespace board
