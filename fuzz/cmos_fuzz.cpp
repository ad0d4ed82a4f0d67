// libFuzzer harness: the CMOS services over hostile CMOS RAM. Both entries run on a core
// whose simulated RTC holds the input's bytes; the services are then driven by the rest of
// the input.
//
// Input: 256 bytes of CMOS RAM (what the input leaves out reads 0); one byte of machine
// state (bit 1 RTC power lost, bit 2 the bootstrap processor,
// bit 3 a "MonotonicCounter" variable, bit 4 the post-memory entry runs, bits 5-7 how many
// polls the update-in-progress bit stays set); then operations of four bytes each (kind,
// Id or register low/high, value). Every operation must return, and a token or raw write
// that succeeds must read back as written while nothing else ran in between.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cmos/cmos_entries.h"
#include "fuzz/fuzz_core.h"
#include "pi/guid.h"
#include "pi/ppi/cmos_services.h"
#include "pi/ppi/read_only_variable.h"
#include "tests/sim/cmos_rtc.h"
#include "tests/sim/pci_config.h"

namespace {

bool gCounter = false;

EFI_STATUS EFIAPI GetVariable(const EFI_PEI_SERVICES**, const CHAR16* Name, const EFI_GUID*, UINT32*, UINTN* Size,
                              VOID* Data) {
  static const CHAR16 kCounter[] = u"MonotonicCounter";
  if (!gCounter || memcmp(Name, kCounter, sizeof kCounter) != 0) return EFI_NOT_FOUND;
  if (*Size < 4) {
    *Size = 4;
    return EFI_BUFFER_TOO_SMALL;
  }
  *Size = 4;
  memset(Data, 7, 4);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NextVariableName(const EFI_PEI_SERVICES**, UINTN*, CHAR16*, EFI_GUID*) { return EFI_NOT_FOUND; }

const EFI_PEI_READ_ONLY_VARIABLE_PPI kVariables = {GetVariable, NextVariableName};
const EFI_PEI_PPI_DESCRIPTOR kVariablesDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariablePpiGuid,
    const_cast<EFI_PEI_READ_ONLY_VARIABLE_PPI*>(&kVariables)};

CmosServices* Installed(const EFI_PEI_SERVICES** ps) {
  VOID* ppi = nullptr;
  if (EfiError((*ps)->LocatePpi(ps, &gCmosServicesPpiGuid, 0, nullptr, &ppi))) return nullptr;
  return static_cast<CmosServices*>(ppi);
}

// A write that succeeded reads back as written (a token's field, or a raw register).
void WriteThenRead(CmosServices* r, UINT16 id, UINT8 value) {
  if (r->WriteCmos(r, id, value) != EFI_SUCCESS) return;
  UINT8 back = 0;
  if (r->ReadCmos(r, id, &back) != EFI_SUCCESS) abort();
  // Registers the RTC itself changes (time, status) need not read back.
  if (id >= 0x0F && back != value) abort();
}

void Operate(CmosServices* r, const uint8_t* op) {
  const UINT16 id = (UINT16)(op[1] | op[2] << 8);
  UINT8 value = op[3];
  switch (op[0] % 10) {
    case 0: r->ReadCmos(r, id, &value); break;
    case 1: WriteThenRead(r, id, value); break;
    case 2: r->FindByteToken(r, id); break;
    case 3: {
      CmosStatusReport report;
      r->GetStatus(r, &report);
      break;
    }
    case 4: {
      EFI_TIME time;
      r->GetTime(r, &time);
      break;
    }
    case 5: {
      EFI_TIME time{};
      time.Year = (UINT16)(1990 + op[1]);
      time.Month = op[2] % 14;
      time.Day = op[3] % 33;
      time.Hour = op[1] % 25;
      time.Minute = op[2] % 61;
      time.Second = op[3] % 61;
      r->SetTime(r, &time);
      break;
    }
    case 6: r->SelectStorage(r, op[1] & 0x0C); break;
    case 7: r->LoadDefaults(r); break;
    case 8: {
      UINT16 sum = 0;
      r->ComputeChecksum(r, &sum);
      r->ReadChecksum(r, &sum);
      break;
    }
    default: r->Validate(r); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  if (size > 256 + 1 + 4 * 64) return 0;
  const EFI_PEI_SERVICES** ps = core->Start();
  sim::Machine& m = sim::Machine::Get();
  // The devices stay attached from one input to the next; their state starts afresh.
  static sim::CmosRtc* rtc = nullptr;
  static sim::PciConfig* pci = nullptr;
  if (rtc == nullptr) {
    rtc = new sim::CmosRtc();
    pci = new sim::PciConfig();
    rtc->AttachTo(m);
    pci->AttachTo(m);
  }
  *rtc = sim::CmosRtc();
  rtc->ram.fill(0);
  memcpy(rtc->ram.data(), data, size < 256 ? size : 256);
  const uint8_t state = size > 256 ? data[256] : 0;
  uint8_t& rtcPower = (*pci->Find(0, 31, 0))[0xA4];
  rtcPower = (state & 2) ? (uint8_t)(rtcPower | 4) : (uint8_t)(rtcPower & ~4);
  m.msrs[0x1B] = 0xFEE00000u | ((state & 4) ? 0x900u : 0x800u);
  rtc->uip_reads = state >> 5;
  gCounter = (state & 8) != 0;
  if ((*ps)->InstallPpi(ps, &kVariablesDescriptor) != EFI_SUCCESS) abort();
  CmosPreMemoryEntry(nullptr, ps);
  if (state & 0x10) {
    core->Install();
    CmosPostMemoryEntry(nullptr, ps);
  }
  CmosServices* r = Installed(ps);
  for (size_t at = 257; r != nullptr && at + 4 <= size; at += 4) Operate(r, data + at);
  m.trace.clear();
  return 0;
}
