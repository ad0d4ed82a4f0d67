#include "cmos/cmos_publish.h"

#include "core/mem.h"

namespace cmos {

namespace {

// Where each table and its count lie in the record and in the HOB, and the HOB's room for
// it. The image goes over whole, the defaults with the reserved registers'
// entries after them; every other table as far as its count.
struct TableRoom {
  UINT8 RecordTable;  // offset of the table pointer in the record
  UINT8 RecordCount;  // offset of its count
  UINT16 HobCount;    // offset of the count in the HOB; the table follows it
  UINT8 Room;         // entries
  bool Whole;         // the whole room is copied, not just the count
};

constexpr TableRoom kTables[] = {
    {offsetof(CmosServices, TokenTable), offsetof(CmosServices, TokenCount), offsetof(CmosHob, TokenCount),
     CMOS_HOB_TOKEN_ROOM, false},
    {offsetof(CmosServices, DefaultTable), offsetof(CmosServices, DefaultCount), offsetof(CmosHob, DefaultCount),
     CMOS_HOB_IMAGE_ROOM, true},
    {offsetof(CmosServices, PreservedList), offsetof(CmosServices, PreservedCount), offsetof(CmosHob, PreservedCount),
     CMOS_HOB_PRESERVED_ROOM, false},
    {offsetof(CmosServices, ReservedList), offsetof(CmosServices, ReservedCount), offsetof(CmosHob, ReservedCount),
     CMOS_HOB_RESERVED_ROOM, false},
};
static_assert(offsetof(CmosHob, TokenTable) == offsetof(CmosHob, TokenCount) + 2 &&
                  offsetof(CmosHob, DefaultTable) == offsetof(CmosHob, DefaultCount) + 2 &&
                  offsetof(CmosHob, PreservedList) == offsetof(CmosHob, PreservedCount) + 2 &&
                  offsetof(CmosHob, ReservedList) == offsetof(CmosHob, ReservedCount) + 2,
              "each table follows its count in the HOB");

// The record's fields lie unaligned in the packed record.
UINT16 CountAt(const UINT8* Record, UINT32 Offset) {
  UINT16 v;
  __builtin_memcpy(&v, Record + Offset, sizeof v);
  return v;
}

bool TablesFit(const CmosServices* r) {
  for (const TableRoom& t : kTables) {
    if (CountAt(reinterpret_cast<const UINT8*>(r), t.RecordCount) > t.Room) return false;
  }
  return true;
}

// Copies each table and its count into the HOB and points the record at the copy.
void CopyTables(CmosServices* r, CmosHob* hob) {
  auto* record = reinterpret_cast<UINT8*>(r);
  auto* h = reinterpret_cast<UINT8*>(hob);
  for (const TableRoom& t : kTables) {
    const UINT16 count = CountAt(record, t.RecordCount);
    UINT8* table = h + t.HobCount + sizeof(UINT16);
    VOID* from = nullptr;
    __builtin_memcpy(&from, record + t.RecordTable, sizeof from);
    __builtin_memcpy(h + t.HobCount, &count, sizeof count);
    CopyMem(table, from, (t.Whole ? t.Room : count) * sizeof(UINT16));
    __builtin_memcpy(record + t.RecordTable, &table, sizeof table);
  }
}

void InstallSignal(CmosServices* r) {
  // The PPI database keeps a pointer to the descriptor rather than a copy, so it lives in the
  // record and not on the stack.
  r->SignalDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gCmosDataSignalPpiGuid,
                         nullptr};
  auto* descriptor = reinterpret_cast<const EFI_PEI_PPI_DESCRIPTOR*>(reinterpret_cast<UINT8*>(r) +
                                                                     offsetof(CmosServices, SignalDescriptor));
  (*r->PeiServices)->InstallPpi(r->PeiServices, descriptor);
}

}  // namespace

void PublishCmosHob(CmosServices* Record) {
  if (!TablesFit(Record)) return;
  VOID* created = nullptr;
  const EFI_PEI_SERVICES** ps = Record->PeiServices;
  if (EfiError((*ps)->CreateHob(ps, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(CmosHob), &created)) || !created) return;
  auto* hob = static_cast<CmosHob*>(created);
  hob->Header.Name = gCmosHobGuid;
  hob->FirstRegister = Record->FirstRegister;
  hob->LastRegister = Record->LastRegister;
  hob->Checksum = Record->LastChecksum;
  hob->Flags = Record->Flags;
  Record->Hob = hob;
  CopyTables(Record, hob);
  InstallSignal(Record);
}

}  // namespace cmos
