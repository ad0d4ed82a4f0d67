/*
 * Connects the simulated RTC and PCI configuration space to the shared sim::Machine, then has
 * InitCmosServices fill the local record. That record stays out of the PPI database, so Installed
 * finds only what a test's own call to an entry point has published.
 */
#include "tests/cmos/cmos_bed.h"

#include <cstring>


namespace cmostest {

CmosBed::CmosBed() {
  rtc.AttachTo(sim::Machine::Get());
  pci.AttachTo(sim::Machine::Get());
  SetBootProcessor(true);
  cmos::InitCmosServices(PS(), &rec);
}

void CmosBed::SetRtcPowerLost(bool lost) {
  uint8_t& b = (*pci.Find(0, 31, 0))[0xA4];
  b = lost ? (uint8_t)(b | 4) : (uint8_t)(b & ~4);
}

// The two values differ in bit 8 (0x100), the bootstrap-processor bit.
void CmosBed::SetBootProcessor(bool bsp) { sim::Machine::Get().msrs[0x1B] = 0xFEE00000u | (bsp ? 0x900u : 0x800u); }

void CmosBed::ExhaustMemory() {
  VOID* p = nullptr;
  // Each size is asked for until it fails, then halved, so what a large request leaves over goes
  // to smaller ones.
  for (UINTN size = 0x8000; size >= 8; size /= 2) {
    while (!EfiError((*PS())->AllocatePool(PS(), size, &p))) {
    }
  }
}

CmosServices* CmosBed::Installed() {
  VOID* ppi = nullptr;
  if (EfiError((*PS())->LocatePpi(PS(), &gCmosServicesPpiGuid, 0, nullptr, &ppi))) return nullptr;
  return static_cast<CmosServices*>(ppi);
}

CmosHob* CmosBed::FindCmosHob() {
  VOID* list = nullptr;
  (*PS())->GetHobList(PS(), &list);
  for (auto* h = static_cast<EFI_HOB_GENERIC_HEADER*>(list); h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<uint8_t*>(h) + h->HobLength)) {
    auto* g = reinterpret_cast<EFI_HOB_GUID_TYPE*>(h);
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp(&g->Name, &gCmosHobGuid, sizeof(EFI_GUID)) == 0) {
      return reinterpret_cast<CmosHob*>(h);
    }
  }
  return nullptr;
}

}  // namespace cmostest
