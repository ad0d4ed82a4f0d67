#include "cmos/cmos_record.h"

#include "cmos/cmos_access.h"
#include "cmos/cmos_checksum.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_hooks.h"
#include "cmos/cmos_status.h"
#include "cmos/cmos_storage.h"
#include "cmos/cmos_tables.h"
#include "cmos/cmos_time.h"
#include "core/mem.h"

namespace cmos {

namespace {

// A new record as it starts, but for the services handle and the PPI the descriptor names,
// which only the record's own address gives: one copy in place of a store a field.
constexpr CmosServices kRecordTemplate = [] {
  CmosServices r{};
  r.ReadCmos = ReadCmos;
  r.WriteCmos = WriteCmos;
  r.FindByteToken = FindByteToken;
  r.GetStatus = GetStatus;
  r.GetTime = GetTime;
  r.SetTime = SetTime;
  r.InstallSelf = InstallSelf;
  r.Validate = Validate;
  r.Guid = gCmosServicesPpiGuid;
  r.ServicesDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gCmosServicesPpiGuid,
                          nullptr};
  r.FirstRegister = CMOS_FIRST_REGISTER;
  r.LastRegister = CMOS_LAST_REGISTER;
  r.TokenTable = CmosTokenTable;
  r.TokenCount = CMOS_TOKEN_COUNT;
  r.DefaultTable = const_cast<UINT16*>(CmosDefaultTable);  // written only once copied
  r.DefaultCount = CMOS_DEFAULT_COUNT;
  r.PreservedList = CmosPreservedList;
  r.PreservedCount = CMOS_PRESERVED_COUNT;
  r.ReservedList = CmosReservedList;
  r.ReservedCount = CMOS_RESERVED_COUNT;
  r.SelectStorage = SelectStorage;
  r.ComputeChecksum = ComputeChecksum;
  r.ReadChecksum = ReadChecksum;
  r.WriteChecksum = WriteChecksum;
  r.LoadDefaults = LoadDefaults;
  r.SetFlags = SetFlags;
  r.ClearFlags = ClearFlags;
  r.TestAllFlags = TestAllFlags;
  r.TestAnyFlag = TestAnyFlag;
  r.StoreRecordAddress = StoreRecordAddress;
  r.LoadRecordAddress = LoadRecordAddress;
  return r;
}();

// The order matters: sticky bits are written only once CMOS_BATTERY_GOOD is settled. The
// flags without a sticky or a diagnostic bit go straight into the flag word, as there is no
// CMOS HOB yet to copy them to: setting them through SetFlags would do nothing more. A
// condition the checksum or RTC power test does not find also loses its bit in register 0x0E,
// which an earlier boot may have left (both in one rewrite, once both tests are done).
void ReadPlatformState(const EFI_PEI_SERVICES** PeiServices, CmosServices* r) {
  VOID* ppi = nullptr;
  const bool memory =
      !EfiError((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiMemoryDiscoveredPpiGuid, 0, nullptr, &ppi));
  if (memory) r->Flags |= CMOS_PERMANENT_MEMORY;  // a new record holds neither flag yet
  if (CmosPlatformHooks.IsBatteryGood(PeiServices)) r->Flags |= CMOS_BATTERY_GOOD;
  if (CmosPlatformHooks.IsFirstBoot(PeiServices)) SetFlags(r, CMOS_FIRST_BOOT);
  if (CmosPlatformHooks.AllowFirstBootDefaults(PeiServices)) r->Flags |= CMOS_FIRST_BOOT_DEFAULTS;
  if (CmosPlatformHooks.IsBootProcessor(PeiServices)) r->Flags |= CMOS_BOOT_PROCESSOR;
  r->Flags |= CMOS_RECOVERY_DEFAULTS;
  UINT16 sum = 0;
  ComputeChecksum(r, &sum);
  r->LastChecksum = sum;
  UINT32 notFound = TestAllFlags(r, CMOS_CHECKSUM_BAD) ? 0 : CMOS_CHECKSUM_BAD;
  if (IsRtcPowerGood(PeiServices)) {
    ClearFlags(r, CMOS_RTC_POWER_LOST);
    notFound |= CMOS_RTC_POWER_LOST;
  } else {
    SetFlags(r, CMOS_RTC_POWER_LOST);
  }
  ClearDiagnosticBit(r, notFound);
}

}  // namespace

void InitCmosServices(const EFI_PEI_SERVICES** PeiServices, CmosServices* Record) {
  CopyMem(Record, const_cast<CmosServices*>(&kRecordTemplate), sizeof *Record);
  Record->PeiServices = PeiServices;
  Record->ServicesDescriptor.Ppi = Record;
  SetFlags(Record, CMOS_INITIALIZED);
}

CmosServices* LocateOrCreateCmosServices(const EFI_PEI_SERVICES** PeiServices) {
  VOID* found = nullptr;
  if (!EfiError((*PeiServices)->LocatePpi(PeiServices, &gCmosServicesPpiGuid, 0, nullptr, &found)) && found) {
    auto* record = static_cast<CmosServices*>(found);
    SetFlags(record, CMOS_FOUND_INSTALLED);
    return record;
  }
  VOID* pool = nullptr;
  if (EfiError(PoolAllocate(PeiServices, sizeof(CmosServices), &pool)) || !pool) return nullptr;
  auto* record = static_cast<CmosServices*>(pool);
  InitCmosServices(PeiServices, record);
  ReadPlatformState(PeiServices, record);
  return record;
}

}  // namespace cmos
