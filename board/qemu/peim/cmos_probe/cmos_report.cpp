/*
 * Prints a diagnostic report on the CMOS services as a fixed series of log lines. The lines draw
 * on three sources: the function pointers of the CmosServices record, the HOB list, and the CPU
 * I/O PPI for the upper bank. Service failures do not stop the report; the status is printed
 * beside the value instead. The last step also writes to CMOS, so the report is not purely a read.
 */
#include "board/qemu/peim/cmos_probe/cmos_report.h"

#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/ppi/cpu_io.h"

namespace board {

namespace {

void Line(const char* Name, const char* Text) {
  DebugText(Name);
  DebugText(": ");
  DebugText(Text);
}

// Prints the last two decimal digits with a leading zero, so 7 becomes 07 and 123 becomes 23.
void Two(UINT32 Value) {
  DebugChar((char)('0' + Value / 10 % 10));
  DebugChar((char)('0' + Value % 10));
}

const CmosHob* FindCmosHob(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if ((*PeiServices)->GetHobList(PeiServices, &list) != EFI_SUCCESS) return nullptr;
  for (auto* h = static_cast<const EFI_HOB_GENERIC_HEADER*>(list); h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const UINT8*>(h) + h->HobLength)) {
    // A zero length would leave h where it is and the walk would never end.
    if (h->HobLength == 0) return nullptr;
    if (h->HobType != EFI_HOB_TYPE_GUID_EXTENSION) continue;
    const auto* hob = reinterpret_cast<const CmosHob*>(h);
    const UINT8* a = reinterpret_cast<const UINT8*>(&hob->Header.Name);
    const UINT8* b = reinterpret_cast<const UINT8*>(&gCmosHobGuid);
    bool same = true;
    for (UINT32 i = 0; i < sizeof(EFI_GUID); ++i) same = same && a[i] == b[i];
    if (same) return hob;
  }
  return nullptr;
}

void PrintFlags(const EFI_PEI_SERVICES** PeiServices, const char* Name, CmosServices* Cmos) {
  Line(Name, "record at 0x");
  DebugHex32((UINT32)(UINTN)Cmos);
  DebugText(", flags 0x");
  DebugHex32(Cmos->Flags);
  const CmosHob* hob = FindCmosHob(PeiServices);
  if (hob) {
    DebugText(", CMOS HOB flags 0x");
    DebugHex32(hob->Flags);
    // This compares addresses, not contents: a record whose pointer still led to an earlier copy
    // of the HOB list would show up here even if the flags agree.
    DebugText(hob == Cmos->Hob ? " (the record's HOB)" : " (not the record's HOB)");
  } else {
    DebugText(", no CMOS HOB");
  }
  DebugChar('\n');
}

void PrintStatus(const char* Name, CmosServices* Cmos) {
  // Zeroed first, so that a call that fails without filling the report prints zeros rather than
  // stack contents.
  CmosStatusReport report{};
  EFI_STATUS status = Cmos->GetStatus(Cmos, &report);
  Line(Name, "GetStatus 0x");
  DebugHex32(status);
  DebugText(": register 0x0E 0x");
  DebugHex(report.DiagnosticValue, 2);
  DebugText(", register 0x0D 0x");
  DebugHex(report.RtcDValue, 2);
  DebugText(", summary 0x");
  DebugHex(report.Summary, 2);
  DebugChar('\n');
  UINT32 address = 0;
  status = Cmos->LoadRecordAddress(Cmos, &address);
  Line(Name, "record address in CMOS 0x");
  DebugHex32(address);
  DebugText(" (status 0x");
  DebugHex32(status);
  DebugText(")\n");
}

void PrintTime(const char* Name, CmosServices* Cmos) {
  EFI_TIME t{};
  EFI_STATUS status = Cmos->GetTime(Cmos, &t);
  Line(Name, "GetTime ");
  DebugDecimal(t.Year);
  DebugChar('-');
  Two(t.Month);
  DebugChar('-');
  Two(t.Day);
  DebugChar(' ');
  Two(t.Hour);
  DebugChar(':');
  Two(t.Minute);
  DebugChar(':');
  Two(t.Second);
  DebugText(" (status 0x");
  DebugHex32(status);
  DebugText(")\n");
}

// Where QEMU puts its count of RAM above 4 GiB (64 KiB units): inside the managed range, so a
// first boot's defaults overwrite it. Raw reads, which bypass memory mode.
void PrintQemuHighRam(const char* Name, CmosServices* Cmos) {
  UINT32 count = 0;
  EFI_STATUS status = EFI_SUCCESS;
  // Runs downwards because the highest register holds the most significant byte: 0x00, 0x40, 0x00
  // in 0x5D, 0x5C, 0x5B gives 0x004000, which is 16384 units or 1 GiB. A failed read ends the
  // loop, and the count printed is then incomplete.
  for (UINT16 r = 0x5D; r >= 0x5B && status == EFI_SUCCESS; --r) {
    UINT8 b = 0;
    status = Cmos->ReadCmos(Cmos, r, &b);
    count = count << 8 | b;
  }
  Line(Name, "registers 0x5B-0x5D 0x");
  DebugHex(count, 6);
  DebugText(" (status 0x");
  DebugHex32(status);
  DebugText(")\n");
}

// The upper bank straight through its ports: a value written to register 0x80 and read back.
void PrintUpperBank(const EFI_PEI_SERVICES** PeiServices, const char* Name) {
  const EFI_PEI_CPU_IO_PPI* io = (*PeiServices)->CpuIo;
  if (!io) return;
  // Port 0x72 selects the register and port 0x73 carries its data. The index is written again
  // before each data access, so none of them relies on the selection outlasting the one before.
  // The old value is only printed, not put back.
  io->IoWrite8(PeiServices, io, 0x72, 0x80);
  UINT8 before = io->IoRead8(PeiServices, io, 0x73);
  io->IoWrite8(PeiServices, io, 0x72, 0x80);
  io->IoWrite8(PeiServices, io, 0x73, 0x5A);
  io->IoWrite8(PeiServices, io, 0x72, 0x80);
  UINT8 after = io->IoRead8(PeiServices, io, 0x73);
  Line(Name, "upper bank register 0x80 read 0x");
  DebugHex(before, 2);
  DebugText(", 0x");
  DebugHex(after, 2);
  DebugText(" after writing 0x5A\n");
}

}  // namespace

CmosServices* FindCmosServices(const EFI_PEI_SERVICES** PeiServices) {
  auto* cmos = static_cast<CmosServices*>(FindPpiOrNull(PeiServices, &gCmosServicesPpiGuid));
  if (!cmos) DebugText("CmosProbe: no CmosServices PPI\n");
  return cmos;
}

// Cmos must not be null, since the printers use it unchecked; callers get it from FindCmosServices
// and stop on null.
void PrintCmosReport(const EFI_PEI_SERVICES** PeiServices, const char* Name, CmosServices* Cmos) {
  PrintFlags(PeiServices, Name, Cmos);
  PrintStatus(Name, Cmos);
  PrintTime(Name, Cmos);
  PrintQemuHighRam(Name, Cmos);
  PrintUpperBank(PeiServices, Name);
}

}  // namespace board
