// Platform probe, after memory: what the core's platform modules left for later phases and
// what they offer other modules. Prints the PM status HOB, the record list as RecordListPpi
// hands it out, and a register table applied through RegisterTablePpi to two scratch
// registers of the LPC bridge, read back through the PCI configuration PPI.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/hob.h"
#include "pi/ppi/pci_cfg2.h"
#include "pi/ppi/record_list.h"
#include "pi/ppi/register_table.h"
#include "platform/pm_status_hob.h"

using namespace board;

namespace {

// Register offsets are added to this address: device 31 (0x1F) sits in bits 16 to 23 and the low
// byte stays zero, so register 0x54 becomes 0x001F0054.
constexpr UINT64 kLpc = 0x001F0000;  // bus 0, device 31, function 0
constexpr UINT8 kByteScratch = 0x50, kDwordScratch = 0x54;  // unused by q35's LPC bridge

bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) {
  const UINT8* a = (const UINT8*)&A;
  const UINT8* b = (const UINT8*)&B;
  for (int i = 0; i < 16; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

void PrintPmStatusHob(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &list);
  // Each HOB gives its own length, which leads to the next one; a null list skips the loop and
  // ends in the "no PM status HOB" line.
  for (auto* h = (const EFI_HOB_GENERIC_HEADER*)list; h && h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       h = (const EFI_HOB_GENERIC_HEADER*)((const UINT8*)h + h->HobLength)) {
    const auto* pm = (const PmStatusHob*)h;
    // The cast above is only a view: Name exists only in GUID extension HOBs, so the type has to
    // be tested before the GUID is compared.
    if (h->HobType != EFI_HOB_TYPE_GUID_EXTENSION || !SameGuid(pm->Name, gPmStatusHobGuid)) continue;
    DebugText("PlatformProbe: PM status HOB, 0x");
    DebugHex(h->HobLength, 4);
    DebugText(" bytes, PM1 status 0x");
    DebugHex(pm->Pm1Status, 4);
    DebugText("\n");
    return;
  }
  DebugText("PlatformProbe: no PM status HOB\n");
}

// Asks twice: the first call, with size 0, learns how many bytes the list needs, and the second
// fetches them into the local buffer.
void PrintRecordList(const EFI_PEI_SERVICES** PeiServices) {
  const auto* ppi = (const RecordListPpi*)FindPpiOrNull(PeiServices, &gRecordListPpiGuid);
  if (!ppi) return DebugText("PlatformProbe: no record-list PPI\n");
  UINT8 records[64];
  UINT64 size = 0;
  EFI_STATUS first = ppi->GetRecordList(PeiServices, &size, records);
  DebugText("PlatformProbe: record list asked with size 0: status 0x");
  DebugHex32(first);
  DebugText(", ");
  DebugDecimal(size);
  DebugText(" bytes needed\n");
  // The size just reported is passed on as the buffer's capacity, so a list over 64 bytes must
  // stop here or the second call could write past records.
  if (size > sizeof(records)) return;
  EFI_STATUS status = ppi->GetRecordList(PeiServices, &size, records);
  DebugText("PlatformProbe: record list: status 0x");
  DebugHex32(status);
  for (UINT64 i = 0; i < size; ++i) {
    // A space goes in only where i is a multiple of the record size, which sets the records apart
    // while the bytes of one record run together.
    DebugText(i % RECORD_LIST_RECORD_SIZE ? "" : " ");
    DebugHex(records[i], 2);
  }
  DebugText("\n");
}

UINT32 ReadLpc(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT8 Register) {
  // A byte-wide read fills only the low byte of v, so the rest must start at zero for the returned
  // value to be right.
  UINT32 v = 0;
  (*PeiServices)->PciCfg->Read(PeiServices, (*PeiServices)->PciCfg, Width, kLpc + Register, &v);
  return v;
}

void WriteLpc(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT8 Register, UINT32 v) {
  (*PeiServices)->PciCfg->Write(PeiServices, (*PeiServices)->PciCfg, Width, kLpc + Register, &v);
}

void ApplyRegisterTables(const EFI_PEI_SERVICES** PeiServices) {
  const auto* ppi = (const RegisterTablePpi*)FindPpiOrNull(PeiServices, &gRegisterTablePpiGuid);
  // ReadLpc and WriteLpc use PciCfg without a test of their own, so this check covers them too;
  // both cases print the same message.
  if (!ppi || !(*PeiServices)->PciCfg) return DebugText("PlatformProbe: no register-table PPI\n");
  // Known values go in first, so that the values read back show which bits a table entry changed
  // and which it kept.
  WriteLpc(PeiServices, EfiPeiPciCfgWidthUint8, kByteScratch, 0x3C);
  WriteLpc(PeiServices, EfiPeiPciCfgWidthUint32, kDwordScratch, 0xFFFFFFFF);
  const ByteRegisterEntry bytes[] = {{kByteScratch, 0xF0, 0x05}};
  const RegisterEntry dwords[] = {{kDwordScratch, {}, 0x0000FF00, 0x00000001}};
  ppi->ProgramByteRegisters(PeiServices, ppi, nullptr, kLpc, bytes, 1);
  ppi->ProgramRegisters(PeiServices, ppi, nullptr, kLpc, dwords, 1, EfiPeiPciCfgWidthUint32);
  DebugText("PlatformProbe: register tables: LPC 0x50 0x3C -> 0x");
  DebugHex(ReadLpc(PeiServices, EfiPeiPciCfgWidthUint8, kByteScratch), 2);
  DebugText(", LPC 0x54 0xFFFFFFFF -> 0x");
  DebugHex32(ReadLpc(PeiServices, EfiPeiPciCfgWidthUint32, kDwordScratch));
  DebugText("\n");
  // The results have been printed by now, and both scratch registers are left at zero.
  WriteLpc(PeiServices, EfiPeiPciCfgWidthUint32, kDwordScratch, 0);
  WriteLpc(PeiServices, EfiPeiPciCfgWidthUint8, kByteScratch, 0);
}

}  // namespace

// The three steps are independent: each prints its own line when its HOB or PPI is absent and
// returns nothing, so the probe reports success either way.
extern "C" EFI_STATUS EFIAPI PlatformProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("PlatformProbe", (const void*)&PlatformProbeEntry);
  PrintPmStatusHob(PeiServices);
  PrintRecordList(PeiServices);
  ApplyRegisterTables(PeiServices);
  return EFI_SUCCESS;
}
