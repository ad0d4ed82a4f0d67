#include "board/qemu/dxe/dxe_print.h"

namespace dxe {

void PrintHex(UINT64 Value, UINT32 Digits) {
  DebugText("0x");
  DebugHex(Value, Digits);
}

void PrintAddress(UINT64 Value) { PrintHex(Value, (Value >> 32) != 0 ? 16 : 8); }

void PrintGuid(const EFI_GUID& Guid) {
  DebugHex(Guid.Data1, 8);
  DebugChar('-');
  DebugHex(Guid.Data2, 4);
  DebugChar('-');
  DebugHex(Guid.Data3, 4);
  DebugChar('-');
  for (UINT32 i = 0; i < 8; i++) {
    if (i == 2) DebugChar('-');
    DebugHex(Guid.Data4[i], 2);
  }
}

void PrintRange(UINT64 Base, UINT64 Length) {
  PrintAddress(Base);
  DebugChar('-');
  PrintAddress(Base + Length);
}

}  // namespace dxe
