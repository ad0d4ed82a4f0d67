// The harness process's stand-in for the board's low-RAM records (host_board/board/qemu/board_map.h).
#include "board/qemu/board_map.h"

alignas(8) unsigned char gHostBoardLowRam[0xC00];
