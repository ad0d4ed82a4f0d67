/*
 * Moves integers and byte runs into and out of a big-endian buffer. Put appends for the writer and
 * Take advances the reader; each checks its bounds before the position moves, so a refused call
 * leaves Size_ or At_ as it was.
 */
#include "security/tpm2_wire.h"

namespace tpm {

void WireWriter::Put(const void* P, UINT32 N, bool Swap) {
  // Size_ never passes Capacity_, so this subtraction cannot wrap, whereas Size_ + N could for a
  // huge N.
  if (!Ok_ || N > Capacity_ - Size_) {
    Ok_ = false;
    return;
  }
  const auto* from = static_cast<const UINT8*>(P);
  // On a little-endian host 0x8001 lies in memory as 01 80; Swap sends it out as 80 01.
  for (UINT32 i = 0; i < N; ++i) Buffer_[Size_ + i] = Swap ? from[N - 1 - i] : from[i];
  Size_ += N;
}

void WireWriter::Patch32(UINT32 Offset, UINT32 V) {
  if (!Ok_ || Offset > Size_ || Size_ - Offset < 4) {
    Ok_ = false;
    return;
  }
  for (UINT32 i = 0; i < 4; ++i) Buffer_[Offset + i] = (UINT8)(V >> (24 - 8 * i));
}

UINT32 WireReader::Take(UINT32 N) {
  if (!Ok_ || N > Size_ - At_) {
    Ok_ = false;
    return Size_;
  }
  UINT32 at = At_;
  At_ += N;
  return at;
}

UINT8 WireReader::U8() {
  UINT32 at = Take(1);
  return Ok_ ? Buffer_[at] : 0;
}

UINT16 WireReader::U16() {
  UINT32 at = Take(2);
  return Ok_ ? (UINT16)(Buffer_[at] << 8 | Buffer_[at + 1]) : 0;
}

UINT32 WireReader::U32() {
  UINT32 at = Take(4);
  if (!Ok_) return 0;
  return (UINT32)Buffer_[at] << 24 | (UINT32)Buffer_[at + 1] << 16 | (UINT32)Buffer_[at + 2] << 8 | Buffer_[at + 3];
}

const UINT8* WireReader::Bytes(UINT32 N) {
  UINT32 at = Take(N);
  return Ok_ ? Buffer_ + at : nullptr;
}

}  // namespace tpm
