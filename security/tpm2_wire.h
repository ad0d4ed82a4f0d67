// Big-endian marshalling over a fixed buffer. Both sides stop at their bounds: a writer that
// runs out of room and a reader asked for bytes past the end turn !Ok() and stay so, and
// every later call is harmless, so a command or response is checked once at its end.
#pragma once

#include "pi/base.h"

namespace tpm {

class WireWriter {
 public:
  WireWriter(UINT8* Buffer, UINT32 Capacity) : Buffer_(Buffer), Capacity_(Capacity) {}
  void U8(UINT8 V) { Put(&V, 1, false); }
  void U16(UINT16 V) { Put(&V, 2, true); }
  void U32(UINT32 V) { Put(&V, 4, true); }
  void Bytes(const UINT8* P, UINT32 N) { Put(P, N, false); }
  // Writes V big-endian at Offset (an already written size field).
  void Patch32(UINT32 Offset, UINT32 V);
  UINT32 Size() const { return Size_; }
  bool Ok() const { return Ok_; }

 private:
  void Put(const void* P, UINT32 N, bool Swap);
  UINT8* Buffer_;
  UINT32 Capacity_;
  UINT32 Size_ = 0;
  bool Ok_ = true;
};

class WireReader {
 public:
  WireReader(const UINT8* Buffer, UINT32 Size) : Buffer_(Buffer), Size_(Size) {}
  UINT8 U8();
  UINT16 U16();
  UINT32 U32();
  // The next N bytes, or null when fewer are left.
  const UINT8* Bytes(UINT32 N);
  UINT32 Left() const { return Size_ - At_; }
  bool Ok() const { return Ok_; }

 private:
  UINT32 Take(UINT32 N);  // the offset of N bytes, or Size_ when they are not there
  const UINT8* Buffer_;
  UINT32 Size_;
  UINT32 At_ = 0;
  bool Ok_ = true;
};

}  // namespace tpm
