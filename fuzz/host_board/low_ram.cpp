// The harness process's stand-ins for the board's low-RAM records and its flash
// (host_board/board/qemu/board_map.h).
#include "board/qemu/board_map.h"

alignas(8) unsigned char gHostBoardLowRam[0x800];
alignas(8) unsigned char gHostBoardFlash[0x10000];
