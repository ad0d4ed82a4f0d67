/*
 * Checks PEI's measurements against the TPM and reports what measuring cost. The TPM status HOB
 * steers it: without one, or with a TPM neither started nor failed, CheckMeasuredBoot has nothing
 * to compare and succeeds. Otherwise WalkLog parses the event log HOBs and extends each event into
 * PCRs kept in memory, and ComparePcrs then reads the real ones and compares. The cost functions
 * only read counters from the same HOB. SaveTpmStateForSuspend stands apart and needs no HOB list.
 */
#include "board/qemu/dxe/measured_boot.h"

#include <bearssl_hash.h>

#include "board/qemu/board_map.h"
#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/event_print.h"
#include "core/hob_range.h"
#include "core/processor.h"
#include "pi/hob.h"
#include "security/event_log_walk.h"
#include "security/tpm2_commands.h"
#include "security/tpm_status_hob.h"

namespace dxe {

namespace {

// Events are replayed into all 24 PCRs, but only 0 to 7 are read back and compared.
constexpr UINT32 kPcrs = 24, kCheckedPcrs = 8;

// Indexed by PCR, then bank, then digest byte. Only the banks set in Banks are extended, and of
// each value only the first DigestSize bytes of its bank count.
struct Replay {
  tpm::BankSet Banks;
  UINT8 Pcr[kPcrs][tpm::kBankCount][tpm::kMaxDigestSize];
};

// The order must be that of tpm::kBanks, as both are indexed by the same bank number. There is no
// range check here; ReplayEvent makes it before calling Extend.
const br_hash_class* HashClass(UINT32 Bank) {
  static const br_hash_class* const kClasses[] = {&br_sha1_vtable, &br_sha256_vtable, &br_sha384_vtable,
                                                  &br_sha512_vtable};
  return kClasses[Bank];
}

// Does in software what the TPM does on an extend: the new value is the hash of the old value
// followed by the digest. Writing the result over Pcr is fine, because the old value has been
// absorbed by then. Both inputs must hold the bank's full digest size.
void Extend(UINT8* Pcr, UINT32 Bank, const UINT8* Digest) {
  const br_hash_class* h = HashClass(Bank);
  const UINT32 size = tpm::kBanks[Bank].DigestSize;
  br_hash_compat_context c;
  h->init(&c.vtable);
  h->update(&c.vtable, Pcr, size);
  h->update(&c.vtable, Digest, size);
  h->out(&c.vtable, Pcr);
}

// The data of the GUID HOB Hob (a HOB the walk returned, so its length may be read).
const UINT8* HobData(const VOID* Hob, UINT32* Size) {
  const auto* g = static_cast<const EFI_HOB_GUID_TYPE*>(Hob);
  *Size = g->Header.HobLength - (UINT32)sizeof *g;
  return reinterpret_cast<const UINT8*>(g + 1);
}

// Returns a pointer into the HOB list, not a copy. A HOB too short for the struct counts as none,
// so callers that get a pointer may read every field.
const tcg::TpmStatusHob* FindStatus(const HobRange& Range) {
  VOID* hob = reinterpret_cast<VOID*>(Range.Start);
  if (NextGuidHobInRange(Range, &tcg::kTpmStatusHobGuid, &hob) != EFI_SUCCESS) return nullptr;
  UINT32 size;
  const UINT8* data = HobData(hob, &size);
  return size >= sizeof(tcg::TpmStatusHob) ? reinterpret_cast<const tcg::TpmStatusHob*>(data) : nullptr;
}

void ReplayEvent(Replay* R, const tcg::Event2View& E) {
  // EV_NO_ACTION records are logged but never extended into a PCR, so replaying one would make the
  // values differ. The range check keeps the PCR number from the log inside the array.
  if (E.EventType == tcg::EV_NO_ACTION || E.Pcr >= kPcrs) return;
  for (UINT32 i = 0; i < E.DigestCount; ++i) {
    UINT32 bank = tpm::BankIndexOf(E.AlgorithmId[i]);
    // A digest for a bank that is unknown or not active is passed over, since it has no
    // counterpart to compare with.
    if (bank < tpm::kBankCount && (R->Banks & tpm::BankBit(bank))) Extend(R->Pcr[E.Pcr][bank], bank, E.Digest[i]);
  }
}

// Walks the log's HOBs in order: prints, replays and publishes each record. False when a
// record does not parse.
bool WalkLog(const HobRange& Range, Replay* R, UINT32* Records) {
  VOID* hob = reinterpret_cast<VOID*>(Range.Start);
  tcg::SpecIdInfo info{};
  bool header = false;
  *Records = 0;
  while (NextGuidHobInRange(Range, &tcg::kEventLogHobGuid, &hob) == EFI_SUCCESS) {
    UINT32 size, used = 0;
    const UINT8* data = HobData(hob, &size);
    tcg::Event2View e;
    // The first record must be the Spec ID record: what it yields in info is needed to parse every
    // later one. It is published and counted, but neither printed nor replayed.
    if (!header) {
      if (!tcg::ParseSpecIdRecord(data, size, &info, &used)) return false;
      header = true;
    } else {
      if (!tcg::ParseEvent2Record(data, size, info, &e)) return false;
      used = e.RecordSize;
      PrintEvent(e);
      ReplayEvent(R, e);
    }
    // Only the record's own bytes go out. HOB lengths are multiples of 8, so a 45-byte record sits
    // in 48 bytes of data, and the 3 bytes of padding would break up the published log.
    PortWriteString8(BOARD_EVENTLOG_PORT, data, used);
    ++*Records;
  }
  // A log without a single HOB also returns false, as no Spec ID record was seen.
  return header;
}

bool ComparePcrs(const tcg::TpmStatusHob& S, const Replay& R) {
  const tpm::Tis device = {(UINTN)S.TisBase, tcg::kTisClock};
  // The loops do not stop at the first difference, so the output shows every checked PCR of every
  // active bank.
  bool same = true;
  for (UINT32 bank = 0; bank < tpm::kBankCount; ++bank) {
    if ((R.Banks & tpm::BankBit(bank)) == 0) continue;
    for (UINT32 pcr = 0; pcr < kCheckedPcrs; ++pcr) {
      UINT8 value[tpm::kMaxDigestSize];
      tpm::Result r = tpm::PcrRead(device, pcr, bank, value);
      const UINT32 size = tpm::kBanks[bank].DigestSize;
      // Starting from the read's result keeps value from being compared when the read failed; an
      // unreadable PCR counts as differing.
      bool match = r.Ok();
      for (UINT32 i = 0; match && i < size; ++i) match = value[i] == R.Pcr[pcr][bank][i];
      DebugText("DXE: PCR ");
      DebugDecimal(pcr);
      DebugText(" ");
      DebugText(tpm::kBanks[bank].Name);
      DebugText(" ");
      if (r.Ok()) {
        PrintDigest(value, size);
      } else {
        DebugText("unreadable: ");
        DebugText(tpm::StatusName(r.Code));
      }
      DebugText(match ? ": replay equal\n" : ": replay DIFFERS\n");
      same = same && match;
    }
  }
  return same;
}

// What the TPM's registers say of it, for the board's notes: every locality's access
// register, the interface id and capability, the vendor, and the burst count it offers.
void PrintTpmRegisters(const tcg::TpmStatusHob& S) {
  DebugText("DXE: TPM registers: access");
  // Each locality has its own 4 KiB page of registers, so locality 3's access register is at
  // 0x3000 plus kAccess from the base.
  for (UINT32 l = 0; l < 5; ++l) {
    DebugText(" ");
    PrintHex(MmioRead8((UINTN)S.TisBase + l * 0x1000 + tpm::kAccess), 2);
  }
  DebugText(", interface id ");
  PrintHex(S.InterfaceId, 8);
  DebugText(", capability ");
  PrintHex(MmioRead32((UINTN)S.TisBase + tpm::kIntfCapability), 8);
  DebugText(", did-vid ");
  PrintHex(S.DidVid, 8);
  DebugText(", rid ");
  PrintHex(MmioRead8((UINTN)S.TisBase + tpm::kRid), 2);
  DebugText(", status ");
  PrintHex(MmioRead32((UINTN)S.TisBase + tpm::kSts), 8);
  // Locality 0 taken and the FIFO made ready: the burst count it offers for a command.
  const UINTN base = (UINTN)S.TisBase;
  // The order matters: the TPM takes commandReady only from the locality that holds it, so the
  // request comes first. Each register is read once, without polling, and shows its state at that
  // moment.
  MmioWrite8(base + tpm::kAccess, tpm::kAccessRequestUse);
  DebugText("; locality 0 requested: access ");
  PrintHex(MmioRead8(base + tpm::kAccess), 2);
  MmioWrite8(base + tpm::kSts, (UINT8)tpm::kStsCommandReady);
  DebugText(", status after commandReady ");
  PrintHex(MmioRead32(base + tpm::kSts), 8);
  // Writing the active bit gives the locality up again, so that this printout does not keep it
  // taken.
  MmioWrite8(base + tpm::kAccess, tpm::kAccessActive);
  DebugText("; released: access ");
  PrintHex(MmioRead8(base + tpm::kAccess), 2);
  DebugChar('\n');
}

void PrintStatus(const tcg::TpmStatusHob& S) {
  DebugText("DXE: TPM status: flags ");
  PrintHex(S.Flags, 2);
  DebugText(", banks ");
  PrintHex(S.ActiveBanks, 2);
  DebugText(", events ");
  DebugDecimal(S.EventCount);
  DebugText(", volumes ");
  DebugDecimal(S.VolumeCount);
  DebugText(", failure ");
  DebugText(tpm::StatusName((tpm::Status)S.FailureStatus));
  DebugText(" (rc ");
  PrintHex(S.FailureResponseCode, 8);
  DebugText(")\n");
}

}  // namespace

bool CheckMeasuredBoot(const VOID* HobList) {
  HobRange range = HobRangeOf(HobList);
  const tcg::TpmStatusHob* s = FindStatus(range);
  if (s == nullptr) {
    DebugText("DXE: measured boot: no TPM status HOB, nothing measured\n");
    return true;
  }
  PrintStatus(*s);
  // The registers are touched only when PEI found a TPM, and before the next test, so a TPM that
  // was found but not used is still described.
  if (s->Flags & tcg::kTpmFound) PrintTpmRegisters(*s);
  if ((s->Flags & (tcg::kTpmStarted | tcg::kTpmFailed)) == 0) {
    DebugText("DXE: measured boot: no TPM in use, the boot was not measured\n");
    return true;
  }
  static Replay replay;  // 6 KiB: kept off the stack
  // The static buffer keeps the values of an earlier call, and each extend builds on the value
  // before it, so the replay has to start from zeros.
  for (auto& pcr : replay.Pcr)
    for (auto& bank : pcr)
      for (UINT8& b : bank) b = 0;
  replay.Banks = s->ActiveBanks;
  UINT32 records = 0;
  if (!WalkLog(range, &replay, &records)) {
    DebugText("DXE: measured boot: the event log does not parse: FAILED\n");
    return false;
  }
  // Tested after the walk, so the log of a failed TPM is still parsed, printed and published, and
  // can still fail the check; only the comparison is left out.
  if (s->Flags & tcg::kTpmFailed) {
    DebugText("DXE: measured boot: the TPM failed in PEI; the log records it, PCRs 0-7 carry error separators\n");
    return true;
  }
  bool same = ComparePcrs(*s, replay);
  DebugText(same ? "DXE: measured boot: replay of " : "DXE: measured boot: replay of ");
  DebugDecimal(records);
  DebugText(same ? " log records equals every PCR read\n" : " log records DIFFERS from the TPM: FAILED\n");
  return same;
}

void PrintMeasurementCost(const VOID* HobList) {
  const tcg::TpmStatusHob* s = FindStatus(HobRangeOf(HobList));
  if (s == nullptr || (s->MeasureInstructions == 0 && s->TpmWaitInstructions == 0)) return;
  DebugText("board: phase measured boot: ");
  DebugDecimal(s->MeasureInstructions);
  DebugText(" instructions (within the phases above), ");
  DebugDecimal(s->BytesHashed);
  DebugText(" bytes hashed in ");
  DebugDecimal(s->HashInstructions);
  DebugText(" instructions");
  if (s->BytesHashed != 0) {
    // One decimal in integer arithmetic, cut off rather than rounded: 1239 instructions for 100
    // bytes give 123 tenths, printed as 12.3. The test above keeps out a division by 0.
    const UINT64 tenths = s->HashInstructions * 10 / s->BytesHashed;
    DebugText(", ");
    DebugDecimal(tenths / 10);
    DebugChar('.');
    DebugDecimal(tenths % 10);
    DebugText(" instructions/byte");
  }
  DebugText("; TPM waits ");
  DebugDecimal(s->TpmWaitInstructions);
  DebugText(" instructions (within the phases above, apart from measuring)\n");
}

UINT64 MeasuringInstructions(const VOID* HobList) {
  const tcg::TpmStatusHob* s = FindStatus(HobRangeOf(HobList));
  return s == nullptr ? 0 : s->MeasureInstructions;
}

UINT64 TpmWaitInstructions(const VOID* HobList) {
  const tcg::TpmStatusHob* s = FindStatus(HobRangeOf(HobList));
  return s == nullptr ? 0 : s->TpmWaitInstructions;
}

void SaveTpmStateForSuspend() {
  // No HOB list is passed in, so the device is addressed at the fixed base instead of the one in
  // the status HOB.
  const tpm::Tis device = {tpm::kTisBase, tcg::kTisClock};
  if (tpm::TisDetect(device, nullptr, nullptr) != tpm::Status::Success) return;
  // The result is only printed; the caller is not told of a failure.
  tpm::Result r = tpm::Shutdown(device, tpm::kSuState);
  DebugText("DXE: TPM2_Shutdown(STATE) before the suspend: ");
  DebugText(tpm::StatusName(r.Code));
  DebugChar('\n');
}

}  // namespace dxe
