#include "tests/security/fake_pei.h"

#include <cstring>

#include "pi/status_code_string.h"

namespace test {

FakePei* FakePei::current = nullptr;

namespace {

FakePei& F() { return *FakePei::current; }

EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES**, const EFI_PEI_PPI_DESCRIPTOR* Ppi) {
  F().ppis.push_back(Ppi);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NotifyPpi(const EFI_PEI_SERVICES**, const EFI_PEI_NOTIFY_DESCRIPTOR* List) {
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* d = List;; ++d) {
    F().notifications.push_back(d);
    if (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocatePpi(const EFI_PEI_SERVICES**, const EFI_GUID* Guid, UINTN, EFI_PEI_PPI_DESCRIPTOR**, VOID** Ppi) {
  if (std::memcmp(Guid, &gEfiPeiReadOnlyVariable2PpiGuid, sizeof *Guid) != 0 || F().variable_ppi == nullptr)
    return EFI_NOT_FOUND;
  *Ppi = F().variable_ppi;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetBootMode(const EFI_PEI_SERVICES**, EFI_BOOT_MODE* Mode) {
  *Mode = F().boot_mode;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FindNextVolume(const EFI_PEI_SERVICES**, UINTN Instance, EFI_PEI_FV_HANDLE* Volume) {
  if (Instance != 0 || F().boot_volume == nullptr) return EFI_NOT_FOUND;
  *Volume = F().boot_volume;
  return EFI_SUCCESS;
}

VOID EFIAPI SetMemory(VOID* Buffer, UINTN Size, UINT8 Value) { std::memset(Buffer, Value, Size); }

EFI_STATUS EFIAPI Report(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE Value, UINT32,
                         const EFI_GUID*, const EFI_STATUS_CODE_DATA* Data) {
  const auto* text = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(Data);
  char value[16];
  std::snprintf(value, sizeof value, "%08X ", Value);
  F().reports.push_back(std::string(value) + (Data ? text->String.Ascii : ""));
  return EFI_SUCCESS;
}

}  // namespace

FakePei::FakePei() {
  current = this;
  std::memset(hobs_, 0, sizeof hobs_);
  auto* phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(hobs_);
  phit->Header = {EFI_HOB_TYPE_HANDOFF, (UINT16)sizeof *phit, 0};
  auto* end = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(hobs_ + sizeof *phit);
  *end = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
  phit->EfiEndOfHobList = reinterpret_cast<UINTN>(end);
  phit->EfiFreeMemoryBottom = reinterpret_cast<UINTN>(end) + 8;
  phit->EfiFreeMemoryTop = reinterpret_cast<UINTN>(hobs_ + sizeof hobs_);
  table_.InstallPpi = InstallPpi;
  table_.NotifyPpi = NotifyPpi;
  table_.LocatePpi = LocatePpi;
  table_.GetBootMode = GetBootMode;
  table_.FfsFindNextVolume = FindNextVolume;
  table_.SetMem = SetMemory;
  table_.ReportStatusCode = Report;
  table_.GetHobList = [](const EFI_PEI_SERVICES**, VOID** List) -> EFI_STATUS {
    *List = F().hobs_;
    return EFI_SUCCESS;
  };
  table_.CreateHob = [](const EFI_PEI_SERVICES**, UINT16 Type, UINT16 Length, VOID** Hob) -> EFI_STATUS {
    *Hob = F().NewHob(Type, Length);
    return *Hob ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  };
}

VOID* FakePei::NewHob(UINT16 Type, UINT16 Length) {
  auto* phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(hobs_);
  const UINT32 rounded = (Length + 7u) & ~7u;
  UINT8* at = reinterpret_cast<UINT8*>((UINTN)phit->EfiEndOfHobList);
  if (at + rounded + 8 > hobs_ + sizeof hobs_) return nullptr;
  std::memset(at, 0, rounded);
  *reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(at) = {Type, (UINT16)rounded, 0};
  auto* end = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(at + rounded);
  *end = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
  phit->EfiEndOfHobList = reinterpret_cast<UINTN>(end);
  phit->EfiFreeMemoryBottom = reinterpret_cast<UINTN>(end) + 8;
  return at;
}

void FakePei::Announce(const EFI_GUID& Guid, VOID* Ppi) {
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* d : std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR*>(notifications))
    if (std::memcmp(d->Guid, &Guid, sizeof Guid) == 0)
      d->Notify(Services(), const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(d), Ppi);
}

void FakePei::AddFvHob(UINT64 Base, UINT64 Length) {
  auto* fv = static_cast<EFI_HOB_FIRMWARE_VOLUME*>(NewHob(EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME)));
  fv->BaseAddress = Base;
  fv->Length = Length;
}

std::vector<std::vector<UINT8>> FakePei::GuidHobs(const EFI_GUID& Guid) const {
  std::vector<std::vector<UINT8>> out;
  const UINT8* at = hobs_;
  while (true) {
    const auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(at);
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) break;
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      const auto* g = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(at);
      if (std::memcmp(&g->Name, &Guid, sizeof Guid) == 0)
        out.emplace_back(at + sizeof *g, at + h->HobLength);
    }
    at += h->HobLength;
  }
  return out;
}

}  // namespace test
