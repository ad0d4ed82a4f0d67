/*
 * Builds event log records straight into GUID HOBs, so the order of HOB creation is the order of
 * the log. Each logging function computes the record's exact size, has NewRecord reserve it, then
 * fills it front to back through RecordWriter. Sizing and writing walk the same bank mask, and
 * they must stay in step because the writer checks no bound.
 */
#include "security/event_log.h"

#include "pi/hob.h"
#include "security/tcg_event_log.h"

namespace tcg {

namespace {

// Appends bytes to a record under construction; the HOB was sized for all of them.
class RecordWriter {
 public:
  explicit RecordWriter(UINT8* To) : To_(To) {}
  void Bytes(const VOID* From, UINT32 N) {
    const auto* p = static_cast<const UINT8*>(From);
    for (UINT32 i = 0; i < N; ++i) To_[At_++] = p[i];
  }
  void U8(UINT8 V) { Bytes(&V, 1); }
  void U16(UINT16 V) { Bytes(&V, 2); }  // the log is little-endian, as the processor
  void U32(UINT32 V) { Bytes(&V, 4); }

 private:
  UINT8* To_;
  UINT32 At_ = 0;
};

UINT32 BankCount(tpm::BankSet Banks) {
  UINT32 n = 0;
  for (UINT32 b = 0; b < tpm::kBankCount; ++b) n += (Banks & tpm::BankBit(b)) ? 1 : 0;
  return n;
}

// A GUID HOB for a record of Size bytes; its data, or null.
UINT8* NewRecord(const EFI_PEI_SERVICES** PeiServices, UINT32 Size) {
  UINT32 length = (UINT32)sizeof(EFI_HOB_GUID_TYPE) + Size;
  // The HOB length field has 16 bits and 0xFFF8 is its largest multiple of eight, so the cast
  // below cannot cut the length short.
  if (length > 0xFFF8) return nullptr;
  VOID* hob = nullptr;
  if ((*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, (UINT16)length, &hob) != EFI_SUCCESS)
    return nullptr;
  auto* guid = static_cast<EFI_HOB_GUID_TYPE*>(hob);
  guid->Name = kEventLogHobGuid;
  return reinterpret_cast<UINT8*>(guid + 1);
}

}  // namespace

// Four 32-bit fields frame the event, and each bank adds a 2-byte algorithm id and its digest. One
// 32-byte digest with a 4-byte event gives 16 + 4 + 34 = 54.
UINT32 Event2Size(tpm::BankSet Banks, UINT32 EventSize) {
  UINT32 size = 4 + 4 + 4 + 4 + EventSize;
  for (UINT32 b = 0; b < tpm::kBankCount; ++b)
    if (Banks & tpm::BankBit(b)) size += 2 + tpm::kBanks[b].DigestSize;
  return size;
}

EFI_STATUS LogSpecIdEvent(const EFI_PEI_SERVICES** PeiServices, tpm::BankSet Banks) {
  // The writes below emit 28 fixed bytes, 4 per bank and a closing vendor byte: two banks give 28
  // + 8 + 1 = 37.
  const UINT32 eventSize = (UINT32)sizeof(TCG_EfiSpecIdEventHeader) + 4 * BankCount(Banks) + 1;
  UINT8* record = NewRecord(PeiServices, (UINT32)sizeof(TCG_PCR_EVENT_HEADER) + eventSize);
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  RecordWriter w(record);
  w.U32(0);
  w.U32(EV_NO_ACTION);
  for (UINT32 i = 0; i < 20; ++i) w.U8(0);
  w.U32(eventSize);
  w.Bytes(kSpecIdSignature, sizeof kSpecIdSignature);
  w.U32(0);  // platform class: client
  w.U8(0);   // version 2.0, errata 0
  w.U8(2);
  w.U8(0);
  // UINTN's width in 32-bit units.
  w.U8(sizeof(UINTN) == 8 ? 2 : 1);
  w.U32(BankCount(Banks));
  for (UINT32 b = 0; b < tpm::kBankCount; ++b) {
    if ((Banks & tpm::BankBit(b)) == 0) continue;
    w.U16(tpm::kBanks[b].AlgId);
    w.U16(tpm::kBanks[b].DigestSize);
  }
  w.U8(0);  // no vendor information
  return EFI_SUCCESS;
}

EFI_STATUS LogEvent(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType,
                    const tpm::DigestSet& Digests, const VOID* Event, UINT32 EventSize) {
  // Refused before sizing, so a huge EventSize cannot wrap the sum in Event2Size.
  if (EventSize > 0xF000) return EFI_BAD_BUFFER_SIZE;
  UINT8* record = NewRecord(PeiServices, Event2Size(Digests.Banks, EventSize));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  RecordWriter w(record);
  w.U32(Pcr);
  w.U32(EventType);
  w.U32(BankCount(Digests.Banks));
  for (UINT32 b = 0; b < tpm::kBankCount; ++b) {
    if ((Digests.Banks & tpm::BankBit(b)) == 0) continue;
    w.U16(tpm::kBanks[b].AlgId);
    w.Bytes(Digests.Digest[b], tpm::kBanks[b].DigestSize);
  }
  w.U32(EventSize);
  w.Bytes(Event, EventSize);
  return EFI_SUCCESS;
}

}  // namespace tcg
