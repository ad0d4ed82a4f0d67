/*
 * Gives the board's PEIMs short log output, address-range tests, thin wrappers over the PEI
 * services, and 32-bit access to PCI configuration space. It keeps no variables of its own:
 * services come through the caller's table pointer, and InstructionStamp reads its starting count
 * from a fixed address. Both PCI accessors build their address in one helper, then use a shared
 * pair of ports.
 */
#include "board/qemu/lib/peim_support.h"

#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "core/processor.h"

namespace board {

bool InFlash(UINTN Address) { return Address >= BOARD_FLASH_BASE; }

bool InTemporaryRam(UINTN Address) {
  // The lower bound is tested first, so the subtraction cannot wrap for an address below the base.
  return Address >= BOARD_TEMP_RAM_BASE && Address - BOARD_TEMP_RAM_BASE < BOARD_TEMP_RAM_SIZE;
}

void DebugHexOf32(UINT32 Value, UINT32 Digits) {
  if (Digits == 0 || Digits > 8) Digits = 8;
  char text[8];
  // All eight digits are filled from the right, then the tail is printed: 0x1AB with Digits 2
  // becomes "000001AB" and prints "AB".
  for (UINT32 i = 8; i-- > 0; Value >>= 4) text[i] = "0123456789ABCDEF"[Value & 0xF];
  DebugBytes(text + 8 - Digits, Digits);
}

void AnnounceRunning(const char* Name, UINTN NameLength, const void* Code) {
  UINTN at = (UINTN)Code;
  DebugBytes(Name, NameLength);
  DebugLiteral(": running at 0x");
  DebugHexOf32((UINT32)at);
  if (InFlash(at)) {
    DebugLiteral(" (flash, in place)\n");
  } else {
    DebugLiteral(" (memory)\n");
  }
}

VOID* FindPpiOrNull(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid) {
  VOID* ppi = nullptr;
  if ((*PeiServices)->LocatePpi(PeiServices, Guid, 0, nullptr, &ppi) != EFI_SUCCESS) return nullptr;
  return ppi;
}

void Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value) {
  (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, 0, nullptr, nullptr);
}

UINT64 InstructionStamp() { return ReadTsc() - *(const volatile UINT64*)BOARD_SEC_RESET_TSC; }

namespace {

UINT32 PciAddress(UINT8 Device, UINT8 Function, UINT8 Register) {
  // The low two register bits are dropped, since an access covers a whole dword: device 31,
  // function 0, register 0x42 gives 0x8000F840.
  return 0x80000000u | ((UINT32)(Device & 0x1F) << 11) | ((UINT32)(Function & 7) << 8) | (Register & 0xFCu);
}

}  // namespace

UINT32 PciRead32(UINT8 Device, UINT8 Function, UINT8 Register) {
  // The address goes first, because the data port reaches whichever register was selected last.
  PortWrite32(0xCF8, PciAddress(Device, Function, Register));
  return PortRead32(0xCFC);
}

void PciWrite32(UINT8 Device, UINT8 Function, UINT8 Register, UINT32 Value) {
  PortWrite32(0xCF8, PciAddress(Device, Function, Register));
  PortWrite32(0xCFC, Value);
}

}  // namespace board
