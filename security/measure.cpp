/*
 * Turns data and firmware volumes into TPM measurements and keeps the running state in the status
 * HOB. MeasureVolume describes a volume and passes it to MeasureData, which hashes it for the
 * active banks and hands the digests to ExtendAndLog. That step writes the log record, then
 * extends the PCR. The first failed extend goes to RecordFailure, which closes PCRs 0-7 with error
 * separators and stops further TPM commands, while later events are still logged and counted as
 * unextended.
 */
#include "security/measure.h"

#include "core/hob_range.h"
#include "core/processor.h"
#include "pi/firmware_volume.h"
#include "pi/hob.h"
#include "security/digest.h"
#include "security/event_log.h"
#include "security/measure_report.h"
#include "security/tpm2_commands.h"

namespace tcg {

// One digest set serves all eight PCRs because the data is the same. PcrExtend is called directly:
// going through ExtendAndLog, another failed extend would enter RecordFailure, which calls back
// here.
void CloseWithErrorSeparators(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status) {
  const UINT32 error = kSeparatorError;
  tpm::DigestSet digests;
  DigestAll(Status->ActiveBanks, &error, sizeof error, &digests);
  for (UINT32 pcr = 0; pcr < 8; ++pcr) {
    if ((Status->Flags & kTpmStarted) != 0) tpm::PcrExtend(DeviceOf(*Status), pcr, digests);
    LogEvent(PeiServices, pcr, EV_SEPARATOR, digests, &error, sizeof error);
    ++Status->EventCount;
  }
}

namespace {

void RecordFailure(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, const tpm::Result& R, UINT32 Event) {
  Status->Flags |= kTpmFailed;
  Status->FailureStatus = (UINT32)R.Code;
  Status->FailureResponseCode = R.ResponseCode;
  Status->FailureEvent = Event;
  ReportTpmFailure(PeiServices, R, Event);
  // Runs while kTpmStarted is still set, or the separators would be logged without being extended.
  CloseWithErrorSeparators(PeiServices, Status);
  Status->Flags &= ~kTpmStarted;  // nothing more goes to a TPM that failed
}

char HexDigit(UINT32 V) { return "0123456789ABCDEF"[V & 0xF]; }

// Writes the highest digit first, zero-padded and without a terminator: 0x2F with 4 digits shifts
// by 12, 8, 4 and 0 and gives "002F".
UINT32 PutHex(char* To, UINT32 Value, UINT32 Digits) {
  for (UINT32 i = 0; i < Digits; ++i) To[i] = HexDigit(Value >> (4 * (Digits - 1 - i)));
  return Digits;
}

}  // namespace

TpmStatusHob* FindTpmStatus(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if ((*PeiServices)->GetHobList(PeiServices, &list) != EFI_SUCCESS) return nullptr;
  HobRange range = HobRangeOf(list);
  VOID* hob = list;
  if (NextGuidHobInRange(range, &kTpmStatusHobGuid, &hob) != EFI_SUCCESS) return nullptr;
  auto* guid = static_cast<EFI_HOB_GUID_TYPE*>(hob);
  // A HOB too short for the whole structure counts as absent, so callers can use every field of
  // the result.
  if (guid->Header.HobLength < sizeof(EFI_HOB_GUID_TYPE) + sizeof(TpmStatusHob)) return nullptr;
  return reinterpret_cast<TpmStatusHob*>(guid + 1);
}

// A failed TPM still counts as measuring, so that later events reach the log. S3 resume turns
// measuring off even with the TPM started.
bool Measuring(const TpmStatusHob& Status) {
  return (Status.Flags & (kTpmStarted | kTpmFailed)) != 0 && (Status.Flags & kS3Resume) == 0;
}

EFI_STATUS ExtendAndLog(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, UINT32 Pcr,
                        UINT32 EventType, const tpm::DigestSet& Digests, const VOID* Event, UINT32 EventSize) {
  // Logged before the extend, so an event whose extend fails is still on record. A full log does
  // not stop the extend; kLogFull marks the gap and the log's status is returned.
  EFI_STATUS logged = LogEvent(PeiServices, Pcr, EventType, Digests, Event, EventSize);
  if (logged != EFI_SUCCESS) Status->Flags |= kLogFull;
  if ((Status->Flags & kTpmStarted) == 0) {
    // Logged, not extended: the log says what ran, the separators say it was not measured.
    ++Status->Unextended;
    ++Status->EventCount;
    ReportUnextended(PeiServices, Pcr, EventType);
    return EFI_DEVICE_ERROR;
  }
  tpm::Result r = tpm::PcrExtend(DeviceOf(*Status), Pcr, Digests);
  // The event's zero-based index. If event 5 fails, FailureEvent is 5, and the eight separators
  // take EventCount from 6 to 14.
  const UINT32 event = Status->EventCount++;
  if (!r.Ok()) {
    RecordFailure(PeiServices, Status, r, event);
    return EFI_DEVICE_ERROR;
  }
  return logged;
}

EFI_STATUS MeasureData(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, UINT32 Pcr, UINT32 EventType,
                       const VOID* Data, UINTN DataSize, const VOID* Event, UINT32 EventSize) {
  if (Pcr > 23 || (Data == nullptr && DataSize != 0) || (Event == nullptr && EventSize != 0))
    return EFI_INVALID_PARAMETER;
  // Stays ahead of any use of PeiServices, since the PPI installed without a TPM passes null for
  // both pointers.
  if (Status == nullptr || !Measuring(*Status)) return EFI_NOT_STARTED;
  // Both readings are baselines: if the call takes 1000 ticks and the TPM wait counter grows by
  // 700, MeasureInstructions gains 300.
  const UINT64 waited = Status->TpmWaitInstructions, start = ReadTsc();
  tpm::DigestSet digests;
  DigestAll(Status->ActiveBanks, Data, DataSize, &digests);
  UINT64 hashed = ReadTsc();
  // Counted once per active bank: 4096 bytes with two banks add 8192.
  for (UINT32 b = 0; b < tpm::kBankCount; ++b)
    if (Status->ActiveBanks & tpm::BankBit(b)) Status->BytesHashed += DataSize;
  EFI_STATUS s = ExtendAndLog(PeiServices, Status, Pcr, EventType, digests, Event, EventSize);
  Status->HashInstructions += hashed - start;
  // The extend's waits on the TPM are the device's time, counted apart.
  Status->MeasureInstructions += ReadTsc() - start - (Status->TpmWaitInstructions - waited);
  return s;
}

UINT32 VolumeDescription(const VOID* Volume, UINT64 Length, UINTN Base, char* Text) {
  const auto* fv = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(Volume);
  UINT32 n = 0;
  Text[n++] = 'F', Text[n++] = 'v', Text[n++] = '(';
  UINT32 ext = Length >= sizeof *fv ? fv->ExtHeaderOffset : 0;
  // The 64-bit sum cannot wrap for a large offset. An extended header that does not fit in Length
  // is treated as missing, and the base is used.
  if (ext != 0 && ext + (UINT64)sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) <= Length) {
    const auto* name = static_cast<const UINT8*>(Volume) + ext;  // the GUID at any alignment
    EFI_GUID g;
    for (UINT32 i = 0; i < sizeof g; ++i) reinterpret_cast<UINT8*>(&g)[i] = name[i];
    n += PutHex(Text + n, g.Data1, 8);
    Text[n++] = '-';
    n += PutHex(Text + n, g.Data2, 4);
    Text[n++] = '-';
    n += PutHex(Text + n, g.Data3, 4);
    Text[n++] = '-';
    // The hyphen after two bytes completes the 36-character GUID form; with "Fv(" and ")" that is
    // exactly kVolumeDescriptionMax, 40.
    for (UINT32 i = 0; i < 8; ++i) {
      if (i == 2) Text[n++] = '-';
      n += PutHex(Text + n, g.Data4[i], 2);
    }
  } else {
    Text[n++] = '0', Text[n++] = 'x';
    n += PutHex(Text + n, (UINT32)Base, 8);
  }
  Text[n++] = ')';
  return n;
}

EFI_STATUS MeasureVolume(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status, UINTN Base, UINT64 Length) {
  if (Status == nullptr || !Measuring(*Status)) return EFI_NOT_STARTED;
  // An announcement that runs past the end of the address space, or is too short for a
  // header, names no volume anything could dispatch from: reported, never hashed.
  if (Length < sizeof(EFI_FIRMWARE_VOLUME_HEADER) || Length - 1 > (UINT64)(UINTN)-1 - Base) {
    // Comparing Length - 1 admits a volume that ends at the very top of memory: with a 32-bit
    // UINTN, base 0xFFFFF000 takes length 0x1000 but not 0x1001.
    ReportBadVolume(PeiServices, Base, Length);
    return EFI_INVALID_PARAMETER;
  }
  for (UINT32 i = 0; i < Status->VolumeCount && i < kMaxMeasuredVolumes; ++i)
    if (Status->Volumes[i].Base == Base && Status->Volumes[i].Length == Length) return EFI_ALREADY_STARTED;
  // A full list cannot say what was measured: measuring again is safe, skipping is not.
  if (Status->VolumeCount < kMaxMeasuredVolumes && Length <= 0xFFFFFFFFull)
    Status->Volumes[Status->VolumeCount] = {(UINT32)Base, (UINT32)Length};
  // The count runs on past kMaxMeasuredVolumes, so loops over Volumes need their own bound.
  ++Status->VolumeCount;
  // Layout: a length byte, the description without a zero, then the blob. A 14-character
  // description puts the blob at event[15], hence the copy by bytes.
  UINT8 event[1 + kVolumeDescriptionMax + sizeof(PlatformFirmwareBlob)];
  UINT32 d = VolumeDescription(reinterpret_cast<const VOID*>(Base), Length, Base, reinterpret_cast<char*>(event + 1));
  event[0] = (UINT8)d;
  PlatformFirmwareBlob blob = {Base, Length};
  const auto* b = reinterpret_cast<const UINT8*>(&blob);
  for (UINT32 i = 0; i < sizeof blob; ++i) event[1 + d + i] = b[i];
  ReportVolume(PeiServices, reinterpret_cast<const char*>(event + 1), d, Base, Length);
  return MeasureData(PeiServices, Status, 0, EV_EFI_PLATFORM_FIRMWARE_BLOB2, reinterpret_cast<const VOID*>(Base),
                     (UINTN)Length, event, 1 + d + (UINT32)sizeof blob);
}

// Relies on MeasureVolume to turn away volumes announced earlier, or listed in both an FV and an
// FV2 HOB with the same range.
void MeasureHandedOffVolumes(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* Status) {
  VOID* list = nullptr;
  if (Status == nullptr || (*PeiServices)->GetHobList(PeiServices, &list) != EFI_SUCCESS) return;
  const HobRange range = HobRangeOf(list);
  constexpr UINT16 kTypes[] = {EFI_HOB_TYPE_FV, EFI_HOB_TYPE_FV2};
  for (UINT16 type : kTypes) {
    VOID* hob = list;
    while (NextHobOfTypeInRange(range, type, &hob) == EFI_SUCCESS) {
      // FV2 HOBs begin with the same header, base and length, so one type reads both.
      const auto* fv = static_cast<const EFI_HOB_FIRMWARE_VOLUME*>(hob);
      // Only what the processor can address; a HOB naming more is no volume PEI made.
      if (fv->Header.HobLength < sizeof *fv || fv->BaseAddress > 0xFFFFFFFFull ||
          fv->Length > 0x100000000ull - fv->BaseAddress || fv->Length < sizeof(EFI_FIRMWARE_VOLUME_HEADER))
        continue;
      MeasureVolume(PeiServices, Status, (UINTN)fv->BaseAddress, fv->Length);
    }
  }
}

}  // namespace tcg
