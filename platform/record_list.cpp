// RecordListPpi: the records of RecordListSourcePpi, or one zero record without it.
#include "platform/record_list.h"

#include "core/mem.h"

namespace {

// Publishes a PPI whose one function copies out a list of records, taken from the source PPI or
// from a built-in zero record. The source is looked up on each call, so one installed later is
// picked up by the next call.
constexpr RecordListPpi kRecordListPpi = {GetRecordList};
constexpr EFI_PEI_PPI_DESCRIPTOR kRecordListDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gRecordListPpiGuid,
    const_cast<RecordListPpi*>(&kRecordListPpi)};

constexpr UINT8 kZeroRecord[RECORD_LIST_RECORD_SIZE] = {};

}  // namespace

EFI_STATUS EFIAPI GetRecordList(const EFI_PEI_SERVICES** PeiServices, UINT64* Size, VOID* Buffer) {
  if (Size == nullptr) return EFI_INVALID_PARAMETER;
  VOID* ppi = nullptr;
  const VOID* from = kZeroRecord;
  UINT64 need = RECORD_LIST_RECORD_SIZE;
  if ((*PeiServices)->LocatePpi(PeiServices, &gRecordListSourcePpiGuid, 0, nullptr, &ppi) == EFI_SUCCESS) {
    const auto* source = static_cast<const RecordListSourcePpi*>(ppi);
    need = (UINT64)source->Count * RECORD_LIST_RECORD_SIZE;  // 64-bit: no count can wrap it
    from = source->Records;
  }
  // Records that would reach past the end of the address space cannot exist, nor be copied
  // by a 32-bit length: such a source is refused rather than copied short.
  if (need > (UINT64)(UINTN)-1 - (UINTN)from + 1) return EFI_BAD_BUFFER_SIZE;
  if (*Size < need) {
    *Size = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  *Size = need;
  if (need == 0) return EFI_SUCCESS;
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  CopyMem(Buffer, const_cast<VOID*>(from), (UINTN)need);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallRecordListPpi(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  (*PeiServices)->InstallPpi(PeiServices, &kRecordListDescriptor);
  return EFI_SUCCESS;
}
