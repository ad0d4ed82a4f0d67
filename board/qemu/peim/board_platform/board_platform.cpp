// BoardPlatform: the board's side of the core's platform modules. Installs the board-variant
// PPIs (variant 1), the source of the record list and the memory-clear PPI with its parameter
// record, and reports the clear-memory flag once the core has had its say, again at End of PEI.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "core/mem.h"
#include "pi/ppi/board_variant.h"
#include "pi/ppi/memory_clear.h"
#include "pi/ppi/record_list.h"

using namespace board;

namespace {

constexpr UINT8 kBoardVariant = 1;
PI_GUID(kEndOfPeiSignalGuid, 0x605EA650, 0xC65C, 0x42E1, 0xBA, 0x80, 0x91, 0xA5, 0x2A, 0xB6, 0x18, 0xC6);

// GetSetting: EFI_SUCCESS with the variant for the one-byte board-variant setting;
// EFI_NOT_FOUND for any other setting or size, Value untouched.
EFI_STATUS EFIAPI GetSetting(const BOARD_SETTINGS_PPI*, const EFI_GUID* Setting, UINT32 Size, VOID* Value) {
  DebugLiteral("BoardPlatform: board variant asked for, answered ");
  if (Size != 1 || !GuidEquals(Setting, &gBoardVariantSettingGuid)) {
    DebugLiteral("nothing (unknown setting)\n");
    return EFI_NOT_FOUND;
  }
  *static_cast<UINT8*>(Value) = kBoardVariant;
  DebugDecimal(kBoardVariant);
  DebugLiteral("\n");
  return EFI_SUCCESS;
}

constexpr BOARD_SETTINGS_PPI kSettings = {nullptr, GetSetting};
constexpr UINT32 kVariantReady = 0;

// Three records of the board's own meaning; the list PPI hands them out as they stand.
struct RecordSource {
  UINT32 Count;
  UINT8 Records[3 * RECORD_LIST_RECORD_SIZE];
};
constexpr RecordSource kRecords = {3, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,  //
                                       0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,  //
                                       0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}};

// The settings PPI comes before the ready PPI in the list: the core's deferred variant
// setting runs when the ready PPI is installed and needs the settings then.
constexpr EFI_PEI_PPI_DESCRIPTOR kPpis[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &gBoardSettingsPpiGuid, const_cast<BOARD_SETTINGS_PPI*>(&kSettings)},
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &gBoardVariantReadyPpiGuid, const_cast<UINT32*>(&kVariantReady)},
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gRecordListSourcePpiGuid,
     const_cast<RecordSource*>(&kRecords)},
};

// The memory-clear PPI lives in pool (its record is written to), descriptor, interface and
// record in one block, so that the record is found from the descriptor after the block moved
// with the HOB list.
struct MemoryClear {
  EFI_PEI_PPI_DESCRIPTOR Descriptor;
  UINT8 Interface[16];
  UINT8 Record[0x70];
};

void PrintFlag(const MemoryClear* Clear, const char* When) {
  DebugLiteral("BoardPlatform: clear-memory flag ");
  DebugDecimal(Clear->Record[MEMORY_CLEAR_FLAG_OFFSET]);
  DebugText(When);
  DebugLiteral("\n");
}

EFI_STATUS EFIAPI OnEndOfPei(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
  VOID* ppi = nullptr;
  if ((*PeiServices)->LocatePpi(PeiServices, &gPlatformMemoryClearPpiGuid, 0, &d, &ppi) != EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  PrintFlag(reinterpret_cast<const MemoryClear*>(d), " at End of PEI");
  return EFI_SUCCESS;
}

constexpr EFI_PEI_NOTIFY_DESCRIPTOR kEndOfPeiNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &kEndOfPeiSignalGuid, OnEndOfPei};

EFI_STATUS InstallMemoryClear(const EFI_PEI_SERVICES** PeiServices) {
  MemoryClear* clear = nullptr;
  EFI_STATUS status = (*PeiServices)->AllocatePool(PeiServices, sizeof(MemoryClear), (VOID**)&clear);
  if (EfiError(status)) return status;
  SetMem(clear, sizeof(*clear), 0);
  UINT32 record = (UINT32)(UINTN)clear->Record;
  CopyMem(clear->Interface + MEMORY_CLEAR_RECORD_POINTER_OFFSET, &record, sizeof(record));
  clear->Descriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                       &gPlatformMemoryClearPpiGuid, clear->Interface};
  // The core's notification on this PPI runs inside InstallPpi: the flag is final when it returns.
  status = (*PeiServices)->InstallPpi(PeiServices, &clear->Descriptor);
  PrintFlag(clear, "");
  return status;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI BoardPlatformEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("BoardPlatform", (const void*)&BoardPlatformEntry);
  DebugLiteral("BoardPlatform: installing the board-variant PPIs (variant 1) and a record source of 3 records\n");
  EFI_STATUS status = (*PeiServices)->InstallPpi(PeiServices, kPpis);
  if (EfiError(status)) return status;
  (*PeiServices)->NotifyPpi(PeiServices, &kEndOfPeiNotify);
  return InstallMemoryClear(PeiServices);
}
