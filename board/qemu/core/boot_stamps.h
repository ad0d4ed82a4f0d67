// The time stamps the board keeps of the boot's phases, in low RAM at BOARD_BOOT_STAMPS,
// written by the core's phase marks (boot_phase.cpp here) and read by the boot summary, in
// the core and in the DXE stand-in. Time-stamp counter values; 0 for a phase not reached.
#pragma once

#include "board/qemu/board_map.h"
#include "pi/base.h"

namespace board {

struct BootStamps {
  UINT64 CoreEntered;
  UINT64 LastPeimCalled;
  UINT64 MemoryInitStarted;  // the call of the PEIM that installed memory
  UINT64 MigrationStarted;
  UINT64 CoreReentered;
  UINT64 DxeIplEntered;
  UINT64 DecompressBegan, DxeIplDecompress;  // the latter summed inside the DXE IPL
  UINT64 LoadBegan, DxeIplLoad;
  UINT64 TablesBegan, DxeIplTables;
  UINT64 CopyBegan, Copies;  // the latter summed over the whole boot but the DXE core's load
};

inline volatile BootStamps* Stamps() { return reinterpret_cast<volatile BootStamps*>((UINTN)BOARD_BOOT_STAMPS); }

}  // namespace board
