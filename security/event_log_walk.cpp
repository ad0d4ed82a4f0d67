/*
 * Parses log records in place, without copying digests or event data. The header record has to be
 * parsed first, because its SpecIdInfo supplies the digest sizes that later records leave out. A
 * caller then steps from record to record by the size each parse returns. Both parsers read
 * through LogReader, whose failure sticks, so one Ok() check covers a whole run of reads.
 */
#include "security/event_log_walk.h"

#include "security/tcg_event_log.h"
#include "security/tpm2_algs.h"

namespace tcg {

namespace {

// Little-endian reads inside [Data, Data + Size); Ok() turns false for good past the end.
class LogReader {
 public:
  LogReader(const UINT8* Data, UINT32 Size) : Data_(Data), Size_(Size) {}
  const UINT8* Take(UINT32 N) {
    // At_ never exceeds Size_, so the subtraction cannot wrap, whereas At_ + N could. With Size_
    // 10 and At_ 8, an N of 0xFFFFFFFF is compared with 2 and refused.
    if (!Ok_ || N > Size_ - At_) {
      Ok_ = false;
      return nullptr;
    }
    const UINT8* p = Data_ + At_;
    At_ += N;
    return p;
  }
  // N is at most 4. A failed read gives 0, which a caller can tell from a stored 0 only through
  // Ok().
  UINT32 Value(UINT32 N) {
    const UINT8* p = Take(N);
    UINT32 v = 0;
    for (UINT32 i = 0; p != nullptr && i < N; ++i) v |= (UINT32)p[i] << (8 * i);
    return v;
  }
  bool Ok() const { return Ok_; }
  UINT32 At() const { return At_; }

 private:
  const UINT8* Data_;
  UINT32 Size_;
  UINT32 At_ = 0;
  bool Ok_ = true;
};

bool SameBytes(const UINT8* A, const UINT8* B, UINT32 N) {
  for (UINT32 i = 0; i < N; ++i)
    if (A[i] != B[i]) return false;
  return true;
}

}  // namespace

UINT16 LogDigestSize(const SpecIdInfo& Info, UINT16 AlgorithmId) {
  for (UINT32 i = 0; i < Info.AlgorithmCount && i < kMaxLogAlgorithms; ++i)
    if (Info.AlgorithmId[i] == AlgorithmId) return Info.DigestSize[i];
  return 0;
}

bool ParseSpecIdRecord(const UINT8* Data, UINT32 Size, SpecIdInfo* Info, UINT32* RecordSize) {
  LogReader r(Data, Size);
  UINT32 pcr = r.Value(4), type = r.Value(4);
  r.Take(20);
  UINT32 eventSize = r.Value(4);
  const UINT8* event = r.Take(eventSize);
  if (!r.Ok() || pcr != 0 || type != EV_NO_ACTION) return false;
  // A second reader confined to the event keeps a false count or vendor size from reaching into
  // the next record.
  LogReader e(event, eventSize);
  const UINT8* signature = e.Take(16);
  e.Take(4 + 3);  // platform class, version, errata
  UINT8 uintn = (UINT8)e.Value(1);
  UINT32 count = e.Value(4);
  // Ok() is tested first because signature is null after a short read; count is bounded before it
  // indexes Info's arrays.
  if (!e.Ok() || !SameBytes(signature, kSpecIdSignature, 16) || count == 0 || count > kMaxLogAlgorithms) return false;
  Info->AlgorithmCount = count;
  Info->UintnSize = uintn;
  for (UINT32 i = 0; i < count; ++i) {
    Info->AlgorithmId[i] = (UINT16)e.Value(2);
    Info->DigestSize[i] = (UINT16)e.Value(2);
    // Readers replay a known algorithm's digests at that algorithm's own size.
    const UINT32 bank = tpm::BankIndexOf(Info->AlgorithmId[i]);
    if (bank < tpm::kBankCount && Info->DigestSize[i] != tpm::kBanks[bank].DigestSize) return false;
  }
  UINT32 vendor = e.Value(1);
  e.Take(vendor);
  if (!e.Ok()) return false;
  *RecordSize = r.At();
  return true;
}

// The view's pointers lead into Data, which must outlive it. Use the view only after true, since
// fields are filled before the last checks.
bool ParseEvent2Record(const UINT8* Data, UINT32 Size, const SpecIdInfo& Info, Event2View* Event) {
  LogReader r(Data, Size);
  Event->Pcr = r.Value(4);
  Event->EventType = r.Value(4);
  Event->DigestCount = r.Value(4);
  if (!r.Ok() || Event->DigestCount > Info.AlgorithmCount || Event->DigestCount > kMaxLogAlgorithms) return false;
  for (UINT32 i = 0; i < Event->DigestCount; ++i) {
    UINT16 alg = (UINT16)r.Value(2);
    // The record stores no digest length, so an unannounced algorithm leaves no way to find the
    // next field.
    UINT16 size = LogDigestSize(Info, alg);
    if (!r.Ok() || size == 0) return false;
    Event->AlgorithmId[i] = alg;
    Event->Digest[i] = r.Take(size);
  }
  Event->EventSize = r.Value(4);
  Event->Event = r.Take(Event->EventSize);
  if (!r.Ok()) return false;
  Event->RecordSize = r.At();
  return true;
}

}  // namespace tcg
