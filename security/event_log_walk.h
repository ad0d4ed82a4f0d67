// Reads the crypto-agile event log: its header record ("Spec ID Event03") and the TCG_PCR_EVENT2
// records after it. Each parser takes a byte range and never reads past it; a record that
// does not fit, names an algorithm the header did not announce or holds more digests than
// the header's algorithms is refused, and so is a header that gives an algorithm this
// firmware hashes a digest size other than its own.
#pragma once

#include "pi/base.h"

namespace tcg {

constexpr UINT32 kMaxLogAlgorithms = 8;

struct SpecIdInfo {
  UINT32 AlgorithmCount;
  UINT16 AlgorithmId[kMaxLogAlgorithms];
  UINT16 DigestSize[kMaxLogAlgorithms];
  UINT8 UintnSize;
};

struct Event2View {
  UINT32 Pcr;
  UINT32 EventType;
  UINT32 DigestCount;
  UINT16 AlgorithmId[kMaxLogAlgorithms];
  const UINT8* Digest[kMaxLogAlgorithms];
  UINT32 EventSize;
  const UINT8* Event;
  UINT32 RecordSize;  // the bytes of the whole record
};

// The header record at Data (a TCG_PCR_EVENT of EV_NO_ACTION in PCR 0 carrying
// "Spec ID Event03"): true with *Info and *RecordSize filled, false when it is not one.
bool ParseSpecIdRecord(const UINT8* Data, UINT32 Size, SpecIdInfo* Info, UINT32* RecordSize);

// A TCG_PCR_EVENT2 record at Data, its digests sized by Info.
bool ParseEvent2Record(const UINT8* Data, UINT32 Size, const SpecIdInfo& Info, Event2View* Event);

// The digest size the header gives AlgorithmId, or 0.
UINT16 LogDigestSize(const SpecIdInfo& Info, UINT16 AlgorithmId);

}  // namespace tcg
