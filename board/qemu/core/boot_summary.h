// What the board reports at the end of a boot: its cost in guest instructions and how much
// of temporary RAM it ever used.
#pragma once

#include "pi/services.h"

namespace board {

// Under "-icount shift=0" the time-stamp counter advances by one per guest instruction, so
// this is the number of instructions since SEC read the counter at the reset vector.
UINT64 InstructionsSinceReset();

// Bytes of [Base, Base + Size) that no longer hold SEC's fill pattern, counted from the
// bottom (FromTop false: a stack that grows down is measured from its lowest touched word)
// or from the top (FromTop true: a heap that grows up is measured to its highest touched word).
UINT32 TouchedBytes(UINTN Base, UINT32 Size, bool FromTop);

// "board: N guest instructions from reset to <End>".
void PrintInstructionCount(UINT64 Instructions, const char* End);
// The high-water marks of PEI memory and of the stack in temporary RAM.
void PrintTemporaryRamUse();

// The instructions of each phase from reset to the DXE entry at time stamp DxeEntry, from
// the phase marks of boot_stamps.h: SEC, the pre-memory core and modules, memory init (the
// run of the PEIM that installed memory), migration, post-memory dispatch, and the DXE IPL
// with its decompression, DXE core load and page tables.
void PrintPhaseSplit(UINT64 DxeEntry);

// Prints the instruction count up to now and the temporary-RAM high-water marks.
void PrintBootSummary(const EFI_PEI_SERVICES** PeiServices);

}  // namespace board
