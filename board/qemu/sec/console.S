/* Debug-console output for SEC and its exception handler. No stack frame, every register kept. */
#include "board/qemu/sec/sec.h"

        .text
        .code32

/* ESI: text, ECX: its length, both consumed: one repeated string output. The direction
 * flag is cleared first, for the exception handler, which may interrupt code that set it. */
        .globl  sec_write
sec_write:
        pushl   %edx
        movw    $BOARD_DEBUG_PORT, %dx
        cld
        rep outsb
        popl    %edx
        ret

/* EAX: printed as 8 hex digits. */
        .globl  sec_puthex32
sec_puthex32:
        pushl   %ecx
        movl    $8, %ecx
        call    sec_puthex_digits
        popl    %ecx
        ret

/* AL: printed as 2 hex digits. */
        .globl  sec_puthex8
sec_puthex8:
        pushl   %eax
        pushl   %ecx
        shll    $24, %eax
        movl    $2, %ecx
        call    sec_puthex_digits
        popl    %ecx
        popl    %eax
        ret

/* The top ECX hex digits of EAX. */
sec_puthex_digits:
        pushl   %eax
        pushl   %ebx
        pushl   %ecx
        pushl   %edx
        movl    %eax, %ebx
        movw    $BOARD_DEBUG_PORT, %dx
1:      roll    $4, %ebx
        movb    %bl, %al
        andb    $0x0F, %al
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     2f
        addb    $7, %al
2:      outb    %al, %dx
        loop    1b
        popl    %edx
        popl    %ecx
        popl    %ebx
        popl    %eax
        ret

        .globl  sec_newline
sec_newline:
        pushl   %eax
        pushl   %edx
        movw    $BOARD_DEBUG_PORT, %dx
        movb    $10, %al
        outb    %al, %dx
        popl    %edx
        popl    %eax
        ret

/* AL: exit value for isa-debug-exit; does not return. */
        .globl  sec_exit
sec_exit:
        outb    %al, $BOARD_EXIT_PORT
1:      cli
        hlt
        jmp     1b
