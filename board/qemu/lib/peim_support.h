// Small helpers every board PEIM links: where it runs, PPI lookup, status codes, and PCI
// configuration of the chipset's fixed devices.
#pragma once

#include "board/qemu/core/debug_console.h"
#include "pi/services.h"

namespace board {

// A literal on the debug console: its length is known when compiled, so the text goes out
// without a scan for its end.
template <UINTN N>
inline void DebugLiteral(const char (&Text)[N]) {
  DebugBytes(Text, N - 1);
}

// The last Digits (1..8) hex digits of Value on the debug console, most significant first:
// the 32-bit values the board PEIMs print, without WriteHex's two halves of 64 bits and its
// test on every digit.
void DebugHexOf32(UINT32 Value, UINT32 Digits = 8);

// Prints "<Name>: running at 0x... (flash, in place)" or "(memory)" for the address of Code.
// Name is a literal; its length, known when compiled, goes along.
void AnnounceRunning(const char* Name, UINTN NameLength, const void* Code);
template <UINTN N>
inline void AnnounceRunning(const char (&Name)[N], const void* Code) {
  AnnounceRunning(Name, N - 1, Code);
}

// True when Address lies in the flash window.
bool InFlash(UINTN Address);
// True when Address lies in SEC's temporary RAM.
bool InTemporaryRam(UINTN Address);

// The first instance of the PPI, or null.
VOID* FindPpiOrNull(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid);

void Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value);

// The instruction stamp the board's log lines end with (" @N"): under -icount the
// time-stamp counter counts guest instructions since SEC read it at the reset vector.
UINT64 InstructionStamp();

// Configuration mechanism #1 on bus 0.
UINT32 PciRead32(UINT8 Device, UINT8 Function, UINT8 Register);
void PciWrite32(UINT8 Device, UINT8 Function, UINT8 Register, UINT32 Value);

}  // namespace board
