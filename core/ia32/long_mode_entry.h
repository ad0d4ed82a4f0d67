// The steps from 32-bit protected mode without paging into long mode, as assembler text for
// the two routines that take them: the core's jump into the DXE core (processor.cpp) and the
// DXE stand-in's waking vector (board/qemu/dxe/s3_wake_stub.cpp), so that both turn on the
// same CR4 features. On entry EAX holds the address of the page tables; EAX, ECX and EDX are
// changed. At the end paging is on in compatibility mode: what follows is the far jump into
// a 64-bit code segment.
#pragma once

// CR4: PAE (bit 5), OSFXSR (bit 9) and OSXMMEXCPT (bit 10). EFER is MSR 0xC0000080, LME its
// bit 8. CR0: PG (bit 31).
#define IA32_ENTER_LONG_MODE_ASM \
  "  movl  %eax, %cr3\n"         \
  "  movl  %cr4, %eax\n"         \
  "  orl   $0x620, %eax\n"       \
  "  movl  %eax, %cr4\n"         \
  "  movl  $0xC0000080, %ecx\n"  \
  "  rdmsr\n"                    \
  "  orl   $0x100, %eax\n"       \
  "  wrmsr\n"                    \
  "  movl  %cr0, %eax\n"         \
  "  orl   $0x80000000, %eax\n"  \
  "  movl  %eax, %cr0\n"
