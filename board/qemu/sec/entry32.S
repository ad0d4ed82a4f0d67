/* SEC in 32-bit flat protected mode: temporary RAM, IDT, PCI express configuration space,
 * then the core, called as CoreEntry(SecCoreData, PpiList). */
#include "board/qemu/sec/sec.h"

#define CR4_OSFXSR 0x200 /* SSE instructions allowed */

/* EFI_SEC_PEI_HAND_OFF field offsets (32-bit fields after a 16-bit DataSize). */
#define HO_DATA_SIZE 0x00
#define HO_BFV_BASE 0x04
#define HO_BFV_SIZE 0x08
#define HO_TEMP_RAM_BASE 0x0C
#define HO_TEMP_RAM_SIZE 0x10
#define HO_PEI_RAM_BASE 0x14
#define HO_PEI_RAM_SIZE 0x18
#define HO_STACK_BASE 0x1C
#define HO_STACK_SIZE 0x20
#define HO_LENGTH 0x24

        .text
        .code32
        .globl  sec_entry32
sec_entry32:
        movw    $SEL_DATA32, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movw    %ax, %fs
        movw    %ax, %gs
        SEC_POST(SEC_POST_PROTECTED)

        /* Temporary RAM: the pattern everywhere first, then the stack at its top. Sixteen
         * bytes a store from an SSE register, 1 KiB a round: a repeated store costs one
         * instruction every four bytes, this loop one every fifteen. CR4.OSFXSR is on for the
         * loop only, so the core still finds CR4 as the processor came out of reset. EDI
         * points into the middle of the round, where 32 of its stores take a one-byte offset. */
        movl    %cr4, %eax
        orl     $CR4_OSFXSR, %eax
        movl    %eax, %cr4
        movl    $BOARD_TEMP_RAM_PATTERN, %eax
        movd    %eax, %xmm0
        pshufd  $0, %xmm0, %xmm0
        movl    $BOARD_TEMP_RAM_BASE + 512, %edi
        movl    $BOARD_TEMP_RAM_BASE + BOARD_TEMP_RAM_SIZE + 512, %ecx
.Lfill:
        .set    fill_at, -512
        .rept   64
        movaps  %xmm0, fill_at(%edi)
        .set    fill_at, fill_at + 16
        .endr
        addl    $1024, %edi
        cmpl    %ecx, %edi
        jne     .Lfill
        movl    %cr4, %eax
        andl    $~CR4_OSFXSR, %eax
        movl    %eax, %cr4
        movl    $BOARD_STACK_BASE + BOARD_STACK_SIZE, %esp
        pushl   $BOARD_SEC_X87_CONTROL_WORD
        fldcw   (%esp)
        addl    $4, %esp
        SEC_POST(SEC_POST_TEMP_RAM)
        SEC_PUTS("SEC: 32-bit protected mode, temporary RAM 0x")
        movl    $BOARD_TEMP_RAM_BASE, %eax
        call    sec_puthex32
        SEC_PUTS(" (64 KiB)\n")

        call    sec_setup_idt
        call    sec_setup_pciexbar
        call    sec_setup_pm_block
#ifdef SEC_RTC_POWER_LOST
        call    sec_mark_rtc_power_lost
#endif

        call    sec_find_boot_volume
        testl   %ebx, %ebx
        jz      .Lno_core
        call    sec_find_core_entry
        testl   %eax, %eax
        jz      .Lno_core
        movl    %eax, %esi
        SEC_POST(SEC_POST_CORE_FOUND)
        SEC_PUTS("SEC: boot firmware volume 0x")
        movl    %ebx, %eax
        call    sec_puthex32
        SEC_PUTS(", core entry 0x")
        movl    %esi, %eax
        call    sec_puthex32
        call    sec_newline

        /* The hand-off record lives outside temporary RAM: the core hands the same pointer to
         * its copy after migration. */
        movl    $BOARD_SEC_HANDOFF, %edi
        movl    $HO_LENGTH, HO_DATA_SIZE(%edi)
        movl    %ebx, HO_BFV_BASE(%edi)
        movl    %ecx, HO_BFV_SIZE(%edi)
        movl    $BOARD_TEMP_RAM_BASE, HO_TEMP_RAM_BASE(%edi)
        movl    $BOARD_TEMP_RAM_SIZE, HO_TEMP_RAM_SIZE(%edi)
        movl    $BOARD_TEMP_RAM_BASE, HO_PEI_RAM_BASE(%edi)
        movl    $BOARD_PEI_RAM_SIZE, HO_PEI_RAM_SIZE(%edi)
        movl    $BOARD_STACK_BASE, HO_STACK_BASE(%edi)
        movl    $BOARD_STACK_SIZE, HO_STACK_SIZE(%edi)
        pushl   $0                             /* PpiList: SEC publishes no PPIs */
        pushl   %edi                           /* SecCoreData */
        call    *%esi
        SEC_PUTS("SEC: the core returned\n")
        movb    $BOARD_EXIT_CORE_RETURNED, %al
        jmp     sec_exit

.Lno_core:
        SEC_POST(SEC_POST_NO_CORE)
        SEC_PUTS("SEC: no core in the boot firmware volume\n")
        movb    $BOARD_EXIT_NO_CORE, %al
        jmp     sec_exit

/* The LPC bridge's power-management block at BOARD_PM_BASE, decoded from here to the end of
 * the boot: the PM timer (Stall) and the PM1 status the platform records both live there. */
sec_setup_pm_block:
        pushl   %eax
        pushl   %edx
        movw    $0xCF8, %dx
        movl    $0x80000000 | (BOARD_LPC_DEVFN << 8) | BOARD_LPC_PMBASE_REG, %eax
        outl    %eax, %dx
        movw    $0xCFC, %dx
        movl    $BOARD_PM_BASE, %eax
        outl    %eax, %dx
        movw    $0xCF8, %dx
        movl    $0x80000000 | (BOARD_LPC_DEVFN << 8) | BOARD_LPC_ACPI_CNTL_REG, %eax
        outl    %eax, %dx
        movw    $0xCFC, %dx
        inl     %dx, %eax
        orl     $BOARD_LPC_ACPI_ENABLE, %eax
        outl    %eax, %dx
        popl    %edx
        popl    %eax
        ret

#ifdef SEC_RTC_POWER_LOST
/* Raises the LPC bridge's RTC power status bit, as the chipset does when the RTC lost power. */
sec_mark_rtc_power_lost:
        pushl   %eax
        pushl   %edx
        movw    $0xCF8, %dx
        movl    $0x80000000 | (BOARD_LPC_DEVFN << 8) | BOARD_LPC_RTC_POWER_REG, %eax
        outl    %eax, %dx
        movw    $0xCFC, %dx
        inl     %dx, %eax
        orl     $BOARD_LPC_RTC_POWER_LOST, %eax
        outl    %eax, %dx
        SEC_PUTS("SEC: RTC power status raised (LPC bridge register 0xA4)\n")
        popl    %edx
        popl    %eax
        ret
#endif

/* PCIEXBAR of the host bridge (00:00.0): base 0xF0000000, length 64 MiB, enabled. The high
 * half first, so the window never points anywhere else while enabled. */
sec_setup_pciexbar:
        pushl   %eax
        pushl   %edx
        movw    $0xCF8, %dx
        movl    $0x80000000 | (BOARD_PCIEXBAR_REG + 4), %eax
        outl    %eax, %dx
        movw    $0xCFC, %dx
        xorl    %eax, %eax
        outl    %eax, %dx
        movw    $0xCF8, %dx
        movl    $0x80000000 | BOARD_PCIEXBAR_REG, %eax
        outl    %eax, %dx
        movw    $0xCFC, %dx
        movl    $BOARD_PCIEXBAR_BASE | (2 << 1) | 1, %eax
        outl    %eax, %dx
        popl    %edx
        popl    %eax
        ret
