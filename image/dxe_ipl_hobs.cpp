#include "image/dxe_ipl_hobs.h"

#include "core/mem.h"
#include "core/hob_range.h"
#include "pi/boot_mode.h"
#include "pi/ppi/read_only_variable.h"

namespace {

constexpr CHAR16 kPreviousMemoryTypeVariable[] = u"PreviousMemoryTypeInformation";
// The current boot's name is the tail of the previous boot's: one string in flash serves both.
constexpr const CHAR16* kMemoryTypeVariable = kPreviousMemoryTypeVariable + 8;
static_assert(kPreviousMemoryTypeVariable[8] == u'M' && sizeof kPreviousMemoryTypeVariable == 2 * (8 + 22));

// Fills Table (MEMORY_TYPE_VARIABLE_MAX bytes) and returns its size.
UINTN ReadMemoryTypeTable(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode, UINT8* Table) {
  const CHAR16* name = BootMode == EFI_BOOT_ON_S4_RESUME ? kPreviousMemoryTypeVariable : kMemoryTypeVariable;
  // Goes in as the buffer's capacity and comes back as the variable's size.
  UINTN size = MEMORY_TYPE_VARIABLE_MAX;
  EFI_STATUS status = GetVariableViaPpi(PeiServices, name, &gEfiMemoryTypeInformationGuid, nullptr, &size, Table);
  // A size beyond the buffer after a success would mean bytes written past it: not trusted.
  if (!EfiError(status) && size <= MEMORY_TYPE_VARIABLE_MAX) return size;
  // The default overwrites the buffer from its start. Bytes a failed read may have left beyond it
  // stay out of the HOB, because the size returned is the default's own.
  CopyMem(Table, const_cast<EFI_MEMORY_TYPE_INFORMATION*>(DEFAULT_MEMORY_TYPE_INFORMATION),
          sizeof DEFAULT_MEMORY_TYPE_INFORMATION);
  return sizeof DEFAULT_MEMORY_TYPE_INFORMATION;
}

}  // namespace

// Each entry pairs a memory type with a count of 4 KiB pages, so 1536 pages of boot services code
// are 6 MiB. The EfiMaxMemoryType entry ends the table.
const EFI_MEMORY_TYPE_INFORMATION DEFAULT_MEMORY_TYPE_INFORMATION[8] = {
    {EfiRuntimeServicesCode, 48}, {EfiRuntimeServicesData, 32}, {EfiACPIMemoryNVS, 96},
    {EfiACPIReclaimMemory, 16},   {EfiReservedMemoryType, 48},  {EfiBootServicesCode, 1536},
    {EfiBootServicesData, 5376},  {EfiMaxMemoryType, 0},
};
static_assert(sizeof DEFAULT_MEMORY_TYPE_INFORMATION == 64, "the built-in table is 64 bytes");

EFI_STATUS BuildDxeCoreModuleHob(const EFI_PEI_SERVICES** PeiServices, UINT64 ImageAddress, UINT64 ImageSize,
                                 EFI_MEMORY_TYPE MemoryType, const EFI_GUID* ModuleName, UINT64 EntryPoint) {
  VOID* at = nullptr;
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_MEMORY_ALLOCATION,
                                                sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE), &at);
  if (EfiError(status)) return status;
  auto* hob = static_cast<EFI_HOB_MEMORY_ALLOCATION_MODULE*>(at);
  EFI_HOB_MEMORY_ALLOCATION_HEADER& alloc = hob->MemoryAllocationHeader;
  alloc.Name = gEfiHobMemoryAllocModuleGuid;
  alloc.MemoryBaseAddress = ImageAddress;
  alloc.MemoryLength = ImageSize;
  alloc.MemoryType = MemoryType;
  // Cleared by hand so that no stale bytes are passed on in the HOB.
  ClearBytes(alloc.Reserved, sizeof alloc.Reserved);
  // The name is the file's, read where the file header lies (any alignment).
  CopyMem(&hob->ModuleName, const_cast<EFI_GUID*>(ModuleName), sizeof(EFI_GUID));
  hob->EntryPoint = EntryPoint;
  return EFI_SUCCESS;
}

EFI_STATUS GetVariableViaPpi(const EFI_PEI_SERVICES** PeiServices, const CHAR16* VariableName,
                             const EFI_GUID* VendorGuid, UINT32* Attributes, UINTN* DataSize, VOID* Data) {
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  VOID* ppi = nullptr;
  EFI_STATUS status =
      (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid, 0, &descriptor, &ppi);
  if (EfiError(status)) return status;
  const auto* variables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(ppi);
  return variables->GetVariable(variables, VariableName, VendorGuid, Attributes, DataSize, Data);
}

void WithdrawMemoryTypeHobs(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &list);
  const HobRange range = HobRangeOf(list);
  VOID* at = list;
  // Each search resumes after the HOB just marked. Only the type changes; the length stays, so the
  // list can still be walked across it. A corrupt list ends the loop just as the end HOB does.
  while (!EfiError(NextGuidHobInRange(range, &gEfiMemoryTypeInformationGuid, &at)))
    static_cast<EFI_HOB_GENERIC_HEADER*>(at)->HobType = EFI_HOB_TYPE_UNUSED;
}

EFI_STATUS BuildMemoryTypeHob(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode) {
  UINT8 table[MEMORY_TYPE_VARIABLE_MAX];
  // Read before the HOB is created, because CreateHob needs the final length.
  const UINTN size = ReadMemoryTypeTable(PeiServices, BootMode, table);
  VOID* at = nullptr;
  // The GUID HOB's header takes 24 bytes: the built-in table makes 88 and the largest variable
  // 144, so the cast to 16 bits loses nothing.
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION,
                                                (UINT16)(sizeof(EFI_HOB_GUID_TYPE) + size), &at);
  if (EfiError(status)) return status;
  auto* hob = static_cast<EFI_HOB_GUID_TYPE*>(at);
  hob->Name = gEfiMemoryTypeInformationGuid;
  // The table starts right behind the GUID, at the first byte past the header structure.
  CopyMem(hob + 1, table, size);
  return EFI_SUCCESS;
}
