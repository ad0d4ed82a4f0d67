/* Finds the boot firmware volume (the volume that ends at 4 GiB) and in it the core: the
 * first valid file of type PEI_CORE, its first PE32 or TE section. The core was rebased at
 * build time to run where it lies, so its entry point is where its header says. Every read
 * stays inside the volume and inside each file. */
#include "board/qemu/sec/sec.h"

#define FVH_SIGNATURE 0x4856465F     /* "_FVH" */
#define FV_ERASE_POLARITY 0x800
#define FILETYPE_PEI_CORE 0x04
#define SECTION_PE32 0x10
#define SECTION_TE 0x12

        .text
        .code32

/* Returns EBX = volume base, ECX = volume length; EBX = 0 when there is none. */
        .globl  sec_find_boot_volume
sec_find_boot_volume:
        movl    $0xFFFFF000, %ebx
1:      cmpl    $FVH_SIGNATURE, 0x28(%ebx)
        jne     2f
        cmpl    $0, 0x24(%ebx)                 /* FvLength below 4 GiB */
        jne     2f
        movl    0x20(%ebx), %ecx
        movl    %ebx, %eax
        addl    %ecx, %eax                     /* ends exactly at 4 GiB: the sum wraps to 0 */
        jnz     2f
        jc      3f
2:      subl    $0x1000, %ebx
        cmpl    $BOARD_FLASH_BASE, %ebx
        jae     1b
        xorl    %ebx, %ebx
3:      ret

/* EBX = volume base, ECX = volume length. Returns EAX = the core's entry point, 0 if none. */
        .globl  sec_find_core_entry
sec_find_core_entry:
        pushl   %ebx
        pushl   %ecx
        pushl   %edx
        pushl   %esi
        pushl   %edi
        leal    (%ebx, %ecx), %edi             /* EDI: end of the volume (0 = 4 GiB) */
        decl    %edi                           /* EDI: last byte, so compares never wrap */
        movzwl  0x34(%ebx), %esi               /* ExtHeaderOffset */
        testl   %esi, %esi
        jz      1f
        addl    0x10(%ebx, %esi), %esi         /* + ExtHeaderSize */
        jmp     2f
1:      movzwl  0x30(%ebx), %esi               /* HeaderLength */
2:      addl    $7, %esi
        andl    $~7, %esi
        addl    %ebx, %esi                     /* ESI: first file */
        movl    0x2C(%ebx), %edx               /* Attributes, for the erase polarity */
.Lnext_file:
        leal    23(%esi), %eax                 /* the whole header inside the volume? */
        cmpl    %esi, %eax
        jb      .Lnone
        cmpl    %edi, %eax
        ja      .Lnone
        movl    0x14(%esi), %ecx
        andl    $0x00FFFFFF, %ecx              /* file size */
        cmpl    $24, %ecx
        jb      .Lnone                         /* erased space or a large file: the end */
        leal    -1(%esi, %ecx), %eax
        cmpl    %esi, %eax
        jb      .Lnone
        cmpl    %edi, %eax
        ja      .Lnone
        cmpb    $FILETYPE_PEI_CORE, 0x12(%esi)
        jne     .Lskip_file
        movb    0x17(%esi), %al                /* State, inverted in an erase-polarity-1 volume */
        testl   $FV_ERASE_POLARITY, %edx
        jz      3f
        notb    %al
3:      andb    $0x34, %al                     /* DATA_VALID, and neither DELETED nor HEADER_INVALID */
        cmpb    $0x04, %al
        jne     .Lskip_file
        call    sec_find_image_entry
        testl   %eax, %eax
        jnz     .Ldone
.Lskip_file:
        addl    %ecx, %esi
        jc      .Lnone
        addl    $7, %esi
        jc      .Lnone
        andl    $~7, %esi
        jmp     .Lnext_file
.Lnone:
        xorl    %eax, %eax
.Ldone:
        popl    %edi
        popl    %esi
        popl    %edx
        popl    %ecx
        popl    %ebx
        ret

/* ESI = file, ECX = file size. Returns EAX = entry of its first PE32 or TE section, 0 if none. */
sec_find_image_entry:
        pushl   %ebx
        pushl   %ecx
        pushl   %edx
        pushl   %esi
        leal    (%esi, %ecx), %edx             /* EDX: end of the file */
        addl    $24, %esi                      /* first section */
.Lnext_section:
        leal    4(%esi), %eax
        cmpl    %edx, %eax
        ja      .Lno_image
        movl    (%esi), %ecx
        andl    $0x00FFFFFF, %ecx
        cmpl    $4, %ecx
        jb      .Lno_image
        movl    %edx, %eax
        subl    %esi, %eax
        cmpl    %eax, %ecx                     /* the section inside the file? */
        ja      .Lno_image
        movb    3(%esi), %al
        cmpb    $SECTION_PE32, %al
        je      .Lpe32
        cmpb    $SECTION_TE, %al
        je      .Lte
        leal    3(%esi, %ecx), %esi
        andl    $~3, %esi
        jmp     .Lnext_section
.Lpe32:
        cmpl    $0x40 + 4, %ecx                /* room for the DOS header */
        jb      .Lno_image
        cmpw    $0x5A4D, 4(%esi)               /* "MZ" */
        jne     .Lno_image
        movl    4 + 0x3C(%esi), %ebx           /* e_lfanew */
        leal    4 + 0x2C(%ebx), %eax           /* section header + through AddressOfEntryPoint */
        cmpl    %ebx, %eax
        jb      .Lno_image
        cmpl    %ecx, %eax
        ja      .Lno_image
        cmpl    $0x00004550, 4(%esi, %ebx)     /* "PE\0\0" */
        jne     .Lno_image
        movl    4 + 0x28(%esi, %ebx), %eax     /* AddressOfEntryPoint */
        leal    4(%esi, %eax), %eax
        jmp     .Limage_done
.Lte:
        cmpl    $40 + 4, %ecx
        jb      .Lno_image
        cmpw    $0x5A56, 4(%esi)               /* "VZ" */
        jne     .Lno_image
        movl    4 + 8(%esi), %eax              /* AddressOfEntryPoint */
        movzwl  4 + 6(%esi), %ebx              /* StrippedSize */
        subl    %ebx, %eax
        leal    4 + 40(%esi, %eax), %eax
        jmp     .Limage_done
.Lno_image:
        xorl    %eax, %eax
.Limage_done:
        popl    %esi
        popl    %edx
        popl    %ecx
        popl    %ebx
        ret
