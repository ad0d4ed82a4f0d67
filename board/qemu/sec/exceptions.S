/* The IDT and SEC's exception handler. Every processor exception prints its vector and the
 * machine state on the debug console and ends the QEMU run with BOARD_EXIT_EXCEPTION, so a
 * fault anywhere in PEI is a report and an exit, never a hang. The gates point into ROM; the
 * core may move the table into memory later, the handlers stay valid. */
#include "board/qemu/sec/sec.h"

/* Vectors for which the processor pushes an error code itself. */
#define HAS_ERROR_CODE(v) ((v) == 8 || ((v) >= 10 && (v) <= 14) || (v) == 17 || (v) == 21 || (v) == 29 || (v) == 30)

        .text
        .code32

/* Copies the BOARD_IDT_VECTORS interrupt gates to BOARD_IDT_BASE with one repeated move,
 * clears the 4 bytes below the table for the core, and loads the IDT register. */
        .globl  sec_setup_idt
sec_setup_idt:
        pushal
        movl    $0, BOARD_IDT_BASE - 4
        movl    $BOARD_IDT_BASE, %edi
        movl    $sec_idt_gates, %esi
        movl    $BOARD_IDT_VECTORS * 2, %ecx
        cld
        rep movsl
        lidtl   sec_idt_descriptor
        popal
        ret

/* One stub per vector: a uniform frame of error code (0 when the processor gives none) and
 * vector number under the processor's EIP, CS, EFLAGS. */
        .irp    v, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
sec_exception_\v:
        .if     !HAS_ERROR_CODE(\v)
        pushl   $0
        .endif
        pushl   $\v
        jmp     sec_exception_common
        .endr

sec_exception_common:
        pushal                                 /* EDI ESI EBP ESP EBX EDX ECX EAX */
        movl    %esp, %ebp
        SEC_POST(SEC_POST_EXCEPTION)
        SEC_PUTS("\nEXCEPTION vector 0x")
        movl    32(%ebp), %eax
        call    sec_puthex8
        SEC_PUTS(" error 0x")
        movl    36(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" EIP 0x")
        movl    40(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" CS 0x")
        movl    44(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" EFLAGS 0x")
        movl    48(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS("\n  EAX 0x")
        movl    28(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" EBX 0x")
        movl    16(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" ECX 0x")
        movl    24(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" EDX 0x")
        movl    20(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS("\n  ESI 0x")
        movl    4(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" EDI 0x")
        movl    0(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" EBP 0x")
        movl    8(%ebp), %eax
        call    sec_puthex32
        SEC_PUTS(" ESP 0x")
        leal    52(%ebp), %eax                 /* the stack pointer before the exception */
        call    sec_puthex32
        SEC_PUTS("\n  CR0 0x")
        movl    %cr0, %eax
        call    sec_puthex32
        SEC_PUTS(" CR2 0x")
        movl    %cr2, %eax
        call    sec_puthex32
        SEC_PUTS(" CR3 0x")
        movl    %cr3, %eax
        call    sec_puthex32
        SEC_PUTS(" CR4 0x")
        movl    %cr4, %eax
        call    sec_puthex32
        call    sec_newline
        movb    $BOARD_EXIT_EXCEPTION, %al
        jmp     sec_exit

/* The gates as the table holds them, made when SEC is linked: a stub's offset in two halves
 * around the selector and the type (present, DPL 0, 32-bit interrupt gate). SEC lies in the
 * last 4 KiB below 4 GiB (sec.ld), so every stub's upper half is 0xFFFF. */
        .section .rodata.idt, "a"
        .p2align 2
sec_idt_gates:
        .irp    v, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .word   sec_exception_\v - 0xFFFF0000
        .word   SEL_CODE32
        .word   0x8E00
        .word   0xFFFF
        .endr
sec_idt_descriptor:
        .word   BOARD_IDT_VECTORS * 8 - 1
        .long   BOARD_IDT_BASE
