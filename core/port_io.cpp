// Port accesses built from the processor's 8/16/32-bit primitives.
#include "core/processor.h"

UINT64 PortRead64(UINT16 Port) {
  UINT64 low = PortRead32(Port);
  UINT64 high = PortRead32((UINT16)(Port + 4));
  return low | (high << 32);
}

void PortWrite64(UINT16 Port, UINT64 Value) {
  PortWrite32(Port, (UINT32)Value);
  PortWrite32((UINT16)(Port + 4), (UINT32)(Value >> 32));
}

void PostCode(UINT8 Code) { PortWrite8(0x80, Code); }
