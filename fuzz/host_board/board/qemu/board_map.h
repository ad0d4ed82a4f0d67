// The board's map for the host harnesses: the board's own, with the records it keeps in low
// RAM (which a host process cannot map at their addresses) moved into a buffer of the
// harness process. Harness builds find this file ahead of the board's.
#pragma once

#include "../../../../board/qemu/board_map.h"

extern unsigned char gHostBoardLowRam[0xC00];

#undef BOARD_SEC_DATA
#define BOARD_SEC_DATA ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x500)
#undef BOARD_BOOT_STAMPS
#define BOARD_BOOT_STAMPS ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x600)
#undef BOARD_S3_MEMORY_RECORD
#define BOARD_S3_MEMORY_RECORD ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x700)
#undef BOARD_S3_WAKE_RECORD
#define BOARD_S3_WAKE_RECORD ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x740)
#undef BOARD_DEBUGGER_STOPS
#define BOARD_DEBUGGER_STOPS ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x6F0)
#undef BOARD_STATUS_MEANINGS
#define BOARD_STATUS_MEANINGS ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x6E0)
#undef BOARD_CONSOLE_LINE
#define BOARD_CONSOLE_LINE ((__UINTPTR_TYPE__)gHostBoardLowRam + 0x800)
