// The HOBs the hand-off must leave for DXE, each checked for presence and shape. RCX must
// already have been found to name the hand-off HOB.
#pragma once

#include "pi/base.h"

namespace dxe {

// The CPU HOB: 16 bytes, the processor's own physical address width (CPUID 0x80000008),
// 16 I/O address bits, reserved bytes 0.
bool CheckCpuHob(const VOID* HobList);

// Exactly one live memory-type HOB, its table whole: entries of 8 bytes, types below 14,
// ending with the type-14 entry in the HOB's last 8 bytes.
bool CheckMemoryTypeHob(const VOID* HobList);

// At least one FV2 HOB, 56 bytes, naming a volume whose header lies at its base with the
// HOB's length (and, with an extended header, its name).
bool CheckVolumeHobs(const VOID* HobList);

// Exactly one flash-layout HOB: 24-byte entries ending with the Size-0 entry, which ends the
// HOB's data, and at least one volume published for DXE.
bool CheckFlashLayoutHob(const VOID* HobList);

// The stack HOB (48 bytes) holds the stack the DXE core was entered on (RSP at entry).
bool CheckStackHob(const VOID* HobList, UINT64 EntryRsp);

}  // namespace dxe
