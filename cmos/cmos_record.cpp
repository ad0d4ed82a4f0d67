/*
 * Finds the CmosServices record that modules share through its PPI, or builds a new one in pool. A
 * new record is zeroed, filled with operations and tables, and then given flags from the platform.
 * That last step already works through the record, so it cannot come earlier. A new record is
 * returned without being installed; InstallSelf does that, and until then a second call would
 * build another record.
 */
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

void FillOperations(CmosServices* r) {
  r->ReadCmos = ReadCmos;
  r->WriteCmos = WriteCmos;
  r->FindByteToken = FindByteToken;
  r->GetStatus = GetStatus;
  r->GetTime = GetTime;
  r->SetTime = SetTime;
  r->InstallSelf = InstallSelf;
  r->Validate = Validate;
  r->SelectStorage = SelectStorage;
  r->ComputeChecksum = ComputeChecksum;
  r->ReadChecksum = ReadChecksum;
  r->WriteChecksum = WriteChecksum;
  r->LoadDefaults = LoadDefaults;
  r->SetFlags = SetFlags;
  r->ClearFlags = ClearFlags;
  r->TestAllFlags = TestAllFlags;
  r->TestAnyFlag = TestAnyFlag;
  r->StoreRecordAddress = StoreRecordAddress;
  r->LoadRecordAddress = LoadRecordAddress;
}

void FillTables(CmosServices* r) {
  r->FirstRegister = CmosRegisterRange[0];
  r->LastRegister = CmosRegisterRange[1];
  r->TokenTable = CmosTokenTable;
  // The counts include the unused entry 0, so a count of 13 means 12 tokens, at indexes 1 to 12.
  r->TokenCount = CMOS_TOKEN_COUNT;
  r->DefaultTable = const_cast<UINT16*>(CmosDefaultTable);  // written only once copied
  r->DefaultCount = CMOS_DEFAULT_COUNT;
  r->PreservedList = CmosPreservedList;
  r->PreservedCount = CMOS_PRESERVED_COUNT;
  r->ReservedList = CmosReservedList;
  r->ReservedCount = CMOS_RESERVED_COUNT;
}

// Clears as well as sets, so the flag matches the condition whatever it held before.
void SetFlagIf(CmosServices* r, UINT32 Flag, BOOLEAN Condition) {
  if (Condition) {
    SetFlags(r, Flag);
  } else {
    ClearFlags(r, Flag);
  }
}

// The order matters: sticky bits are written only once CMOS_BATTERY_GOOD is settled. A
// condition the checksum or RTC power test does not find also loses its bit in register 0x0E,
// which an earlier boot may have left.
void ReadPlatformState(const EFI_PEI_SERVICES** PeiServices, CmosServices* r) {
  VOID* ppi = nullptr;
  // The PPI's presence is the whole answer; the pointer stored in ppi is not used.
  SetFlagIf(r, CMOS_PERMANENT_MEMORY,
            !EfiError((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiMemoryDiscoveredPpiGuid, 0, nullptr, &ppi)));
  SetFlagIf(r, CMOS_BATTERY_GOOD, CmosPlatformHooks.IsBatteryGood(PeiServices));
  // This flag and the next two are set but not cleared when the hook says no, which relies on the
  // record having been zeroed.
  if (CmosPlatformHooks.IsFirstBoot(PeiServices)) SetFlags(r, CMOS_FIRST_BOOT);
  if (CmosPlatformHooks.AllowFirstBootDefaults(PeiServices)) SetFlags(r, CMOS_FIRST_BOOT_DEFAULTS);
  if (CmosPlatformHooks.IsBootProcessor(PeiServices)) SetFlags(r, CMOS_BOOT_PROCESSOR);
  SetFlags(r, CMOS_RECOVERY_DEFAULTS);
  UINT16 sum = 0;
  // Must run before the CMOS_CHECKSUM_BAD test below, which reads the flag as this call leaves it.
  ComputeChecksum(r, &sum);
  r->LastChecksum = sum;
  if (!TestAllFlags(r, CMOS_CHECKSUM_BAD)) ClearDiagnosticBit(r, CMOS_CHECKSUM_BAD);
  SetFlagIf(r, CMOS_RTC_POWER_LOST, !IsRtcPowerGood(PeiServices));
  if (!TestAllFlags(r, CMOS_RTC_POWER_LOST)) ClearDiagnosticBit(r, CMOS_RTC_POWER_LOST);
}

}  // namespace

void InitCmosServices(const EFI_PEI_SERVICES** PeiServices, CmosServices* Record) {
  Record->Guid = gCmosServicesPpiGuid;
  Record->PeiServices = PeiServices;
  FillOperations(Record);
  FillTables(Record);
  // The descriptor lies inside the record and points back at it, so a byte copy of the record
  // would still name the old address.
  Record->ServicesDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                &gCmosServicesPpiGuid, Record};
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
  // Pool contents are not assumed to be zero: a stray bit in Flags would pass for a platform
  // condition.
  ClearBytes(record, sizeof(CmosServices));
  InitCmosServices(PeiServices, record);
  // Needs the filled tables, because ComputeChecksum is given nothing but the record to work from.
  ReadPlatformState(PeiServices, record);
  return record;
}

}  // namespace cmos
