/* Reset: the processor starts in real mode at 0xFFFFFFF0 with CS based at 0xFFFF0000. SEC
 * takes the time stamp of reset, loads its GDT and enters 32-bit flat protected mode. */
#include "board/qemu/sec/sec.h"

        .section .text.reset16, "ax"
        .code16
        .globl  sec_reset16
sec_reset16:
        cli
        cld
        movb    $SEC_POST_RESET, %al
        outb    %al, $0x80
        /* RAM works from the first instruction on this machine: keep the reset time stamp. */
        xorw    %bx, %bx
        movw    %bx, %ds
        rdtsc
        movl    %eax, BOARD_SEC_RESET_TSC
        movl    %edx, BOARD_SEC_RESET_TSC + 4
        lgdtl   %cs:(sec_gdt_descriptor - 0xFFFF0000)
        movl    %cr0, %eax
        andl    $0x9FFFFFFF, %eax        /* caches on (CD and NW clear) */
        orl     $1, %eax                 /* PE */
        movl    %eax, %cr0
        ljmpl   $SEL_CODE32, $sec_entry32

/* The GDT stays in ROM: every descriptor already has its accessed bit set, so the processor
 * never needs to write it. The DXE hand-off relies on 0x38 (64-bit code) and 0x30 (data). */
        .section .rodata.gdt, "a"
        .p2align 3
sec_gdt:
        .quad   0                        /* 0x00 null */
        .quad   0x00CF93000000FFFF       /* 0x08 flat 32-bit data */
        .quad   0x00CF9B000000FFFF       /* 0x10 flat 32-bit code */
        .quad   0x00CF93000000FFFF       /* 0x18 flat data */
        .quad   0x008F9B000000FFFF       /* 0x20 16-bit code */
        .quad   0x008F93000000FFFF       /* 0x28 16-bit data */
        .quad   0x00CF93000000FFFF       /* 0x30 flat data, used in long mode */
        .quad   0x00AF9B000000FFFF       /* 0x38 64-bit code */
sec_gdt_end:
        .p2align 2
        .globl  sec_gdt_descriptor
sec_gdt_descriptor:
        .word   sec_gdt_end - sec_gdt - 1
        .long   sec_gdt

/* The reset vector proper: a near jump inside the 64 KiB segment below 4 GiB. */
        .section .reset, "ax"
        .code16
        jmp     sec_reset16
