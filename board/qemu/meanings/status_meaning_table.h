// The board's table of status-value meanings, as the build reads it to write the meanings
// file (board/qemu/lib/status_meanings_file.h).
#pragma once

#include "board/qemu/lib/status_meanings_file.h"
#include "pi/guid.h"
#include "pi/status_code.h"

namespace board {

struct Meaning {
  UINT8 Type;  // EFI_PROGRESS_CODE, EFI_ERROR_CODE, EFI_DEBUG_CODE, or kStatusMeaningAnyType
  UINT32 Value;
  const char* Text;
};

struct MeaningTable {
  const Meaning* Entries;
  UINT32 Count;
};

// The checkpoint maps' readings, the codes the system reports itself and the board's own.
MeaningTable StatusMeaningTable();

struct PpiText {
  const EFI_GUID* Guid;
  const char* Name;
};

struct PpiNameList {
  const PpiText* Entries;
  UINT32 Count;
};

// The PPIs the log names: those dependency expressions on this board name, and the core's own.
PpiNameList PpiNameTable();

}  // namespace board
