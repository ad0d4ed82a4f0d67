// Selectors and helpers shared by SEC's assembly files.
#pragma once

#include "board/qemu/board_map.h"

#define SEL_DATA32 0x08
#define SEL_CODE32 0x10
#define SEL_DATA64 0x30
#define SEL_CODE64 0x38

// The checkpoints SEC writes to port 0x80 before the core takes over.
#define SEC_POST_RESET 0x01
#define SEC_POST_PROTECTED 0x02
#define SEC_POST_TEMP_RAM 0x03
#define SEC_POST_CORE_FOUND 0x04
#define SEC_POST_NO_CORE 0x0E
#define SEC_POST_EXCEPTION 0x0F

// Prints an inline string on the debug console, its length known when assembled; every
// register is kept.
#define SEC_PUTS(text)                \
        .pushsection .rodata.str, "a"; \
        98: .ascii text;               \
        99:                            \
        .popsection;                   \
        pushl %esi;                    \
        pushl %ecx;                    \
        movl $98b, %esi;               \
        movl $(99b - 98b), %ecx;       \
        call sec_write;                \
        popl %ecx;                     \
        popl %esi

#define SEC_POST(code) \
        movb $code, %al; \
        outb %al, $0x80
