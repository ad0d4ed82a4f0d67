/*
 * Copies the record's tables into a HOB and announces it. PublishCmosHob checks the sizes, creates
 * and fills the HOB, lets CopyTables redirect the record to the copies and installs the signal PPI
 * last, so that whoever is notified finds complete data. If the tables do not fit or no HOB can be
 * created, the record stays as it was and no signal is installed.
 */
#include "cmos/cmos_publish.h"

#include "core/mem.h"

namespace cmos {

namespace {

// CopyTables relies on these limits: it copies by the record's counts without checking the room
// again.
bool TablesFit(const CmosServices* r) {
  return r->TokenCount <= CMOS_HOB_TOKEN_ROOM && r->PreservedCount <= CMOS_HOB_PRESERVED_ROOM &&
         r->ReservedCount <= CMOS_HOB_RESERVED_ROOM && r->DefaultCount <= CMOS_HOB_IMAGE_ROOM;
}

void CopyTables(CmosServices* r, CmosHob* hob) {
  // The counts include the skipped entry 0, so an index means the same in the copy as in the
  // source.
  CopyMem(hob->TokenTable, const_cast<UINT16*>(r->TokenTable), r->TokenCount * sizeof(UINT16));
  // The whole image: the defaults and the reserved registers' entries after them.
  CopyMem(hob->DefaultTable, r->DefaultTable, sizeof hob->DefaultTable);
  CopyMem(hob->PreservedList, const_cast<UINT16*>(r->PreservedList), r->PreservedCount * sizeof(UINT16));
  CopyMem(hob->ReservedList, const_cast<UINT16*>(r->ReservedList), r->ReservedCount * sizeof(UINT16));
  // Redirected only after the copying, which reads through these pointers. From here on, image
  // writes land in the HOB.
  r->TokenTable = hob->TokenTable;
  r->DefaultTable = hob->DefaultTable;
  r->PreservedList = hob->PreservedList;
  r->ReservedList = hob->ReservedList;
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
  // CreateHob fills in only the generic header, so the GUID has to be set here for the HOB to be
  // found.
  hob->Header.Name = gCmosHobGuid;
  hob->FirstRegister = Record->FirstRegister;
  hob->LastRegister = Record->LastRegister;
  hob->TokenCount = Record->TokenCount;
  hob->DefaultCount = Record->DefaultCount;
  hob->PreservedCount = Record->PreservedCount;
  hob->ReservedCount = Record->ReservedCount;
  hob->Checksum = Record->LastChecksum;
  hob->Flags = Record->Flags;
  // From here on CopyToHob and WriteChecksum keep the HOB's flags and checksum current.
  Record->Hob = hob;
  CopyTables(Record, hob);
  InstallSignal(Record);
}

}  // namespace cmos
