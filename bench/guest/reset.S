/* The decoder's boot-free guest: its own code in the top 64 KiB of a -bios image. Reset in
 * real mode at 0xFFFFFFF0, flat 32-bit protected mode, a stack in low RAM, then GuestMain. */
        .section .text.reset16, "ax"
        .code16
        .globl  guest_reset16
guest_reset16:
        cli
        cld
        lgdtl   %cs:guest_gdt_offset    /* the descriptor's offset in the segment, from guest.ld */
        movl    %cr0, %eax
        orl     $1, %eax
        movl    %eax, %cr0
        ljmpl   $0x10, $guest_entry32

        .text
        .code32
guest_entry32:
        movw    $0x08, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movw    %ax, %fs
        movw    %ax, %gs
        movl    $0x80000, %esp
        call    GuestMain
1:      hlt
        jmp     1b

        .section .rodata.gdt, "a"
        .p2align 3
guest_gdt:
        .quad   0
        .quad   0x00CF93000000FFFF       /* 0x08 flat data */
        .quad   0x00CF9B000000FFFF       /* 0x10 flat 32-bit code */
guest_gdt_end:
        .p2align 2
        .globl  guest_gdt_descriptor
guest_gdt_descriptor:
        .word   guest_gdt_end - guest_gdt - 1
        .long   guest_gdt

        .section .reset, "ax"
        .code16
        jmp     guest_reset16
