#include "image/decompress_run32.h"

#if DECOMPRESS_HAVE_RUN32

#include <stddef.h>

// The loop's labels stay out of the object's symbols: local labels take ".L" in ELF
// objects and "L" in COFF ones.
#if defined(_WIN32)
#define LOOP_LABEL(name) "L" #name "%="
#else
#define LOOP_LABEL(name) ".L" #name "%="
#endif

// The 32 input bits from bit EBP of the input at ESI on, left-aligned in EAX; ECX is used.
#define LOAD_WINDOW                 \
  "movl %%ebp, %%ecx\n\t"           \
  "shrl $3, %%ecx\n\t"              \
  "movl (%%esi,%%ecx), %%eax\n\t"   \
  "bswapl %%eax\n\t"                \
  "movl %%ebp, %%ecx\n\t"           \
  "andl $7, %%ecx\n\t"              \
  "shll %%cl, %%eax\n\t"

static_assert(offsetof(CodeRun, Base) == 0 && offsetof(CodeRun, Bit) == 4 && offsetof(CodeRun, Out) == 8 &&
                  offsetof(CodeRun, Scratch) == 12 && offsetof(CodeRun, Codes) == 16 &&
                  offsetof(CodeRun, Start) == 20 && offsetof(CodeRun, TableShift) == 24 &&
                  offsetof(CodeRun, InEnd) == 28 && offsetof(CodeRun, OutEnd) == 32,
              "the loop's view of CodeRun");
// The run's bound below divides by these, by a shift and by a multiplication.
static_assert(kRunCodeInput == 8 && kRunCodeOutput == 264, "the run bound's divisors");

// Registers: esi the reader's base, ebp its bit, edi the output, ebx the scratch (both
// tables); eax, ecx and edx work. The stack: 0 the match's table entry (its high byte the
// length less 3), 4 the codes left in the run less one, 8 the output's start, 12 the
// character table's index shift, 16 the block's codes past the run, 20 and 24 the input's
// and the output's end, 28 the CodeRun.
//
// A run is as many codes as can each take 8 coded bytes and a 4-byte load past them and
// write 264 bytes (a 256-byte match and the copy's overrun), so no code tests a bound.
// The loop starts a turn only with two codes left in the run, so that the first of two
// literals needs no test of its own; a lone code left, a block's last or the last the
// room allows, goes to the caller.
//
// Each code reads a fresh window: the 4 bytes at its bit's byte, byte-swapped and
// shifted by the bit's offset in that byte, at least 25 valid bits. Table entries are
// those of decompress_table.h: a literal's low byte is its length, a match's the match
// bit and its length, a tree root's low byte 0x40 to 0x7F; one signed and unsigned
// compare with 0x40 tells the three apart. A literal takes at most 12 bits, so a second
// code comes from the same window. A match reads its position code and its extra bits from
// one more window (8 bits and up to 17). 1 followed by the extra bits, shifted in by shld,
// is the distance less 1 for every position code but 0: (2^(p-1) + extra) for p >= 2 and
// 1 for p = 1.
//
// Matches of distance 4 and more copy 8 bytes at once, 4-byte words in rising order:
// each reads only final bytes. Shorter ones store words with a stride of the distance,
// each word making that many bytes final (distance 1 repeats one byte). Either writes up
// to 7 bytes past the match.
RunStop RunCodes(CodeRun* Run) {
  UINTN r = reinterpret_cast<UINTN>(Run);
  __asm__ volatile(
      "pushl %%ebp\n\t"
      "pushl %%ebx\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushl %%eax\n\t"
      "pushl 32(%%eax)\n\t"
      "pushl 28(%%eax)\n\t"
      "pushl 16(%%eax)\n\t"
      "pushl 24(%%eax)\n\t"
      "pushl 20(%%eax)\n\t"
      "pushl $-1\n\t"
      "pushl $0\n\t"
      "movl 0(%%eax), %%esi\n\t"
      "movl 4(%%eax), %%ebp\n\t"
      "movl 8(%%eax), %%edi\n\t"
      "movl 12(%%eax), %%ebx\n\t"
      "jmp " LOOP_LABEL(run) "\n"
      // A code's window and its character-and-length entry.
      LOOP_LABEL(top) ":\n\t"
      LOAD_WINDOW
      "movl 12(%%esp), %%ecx\n\t"
      "movl %%eax, %%edx\n\t"
      "shrl %%cl, %%edx\n\t"
      "movzwl %c[ct](%%ebx,%%edx,2), %%edx\n\t"
      "cmpb $0x40, %%dl\n\t"
      "jae " LOOP_LABEL(notlit) "\n\t"
      "movzbl %%dl, %%ecx\n\t"
      "addl %%ecx, %%ebp\n\t"
      "movb %%dh, (%%edi)\n\t"
      "decl 4(%%esp)\n\t"
      // The next code from the rest of the window; the output moves past both literals
      // at once.
      "shll %%cl, %%eax\n\t"
      "movl 12(%%esp), %%ecx\n\t"
      "shrl %%cl, %%eax\n\t"
      "movzwl %c[ct](%%ebx,%%eax,2), %%edx\n\t"
      "cmpb $0x40, %%dl\n\t"
      "jae " LOOP_LABEL(notlitafter1) "\n\t"
      "movzbl %%dl, %%ecx\n\t"
      "addl %%ecx, %%ebp\n\t"
      "movb %%dh, 1(%%edi)\n\t"
      "addl $2, %%edi\n\t"
      "decl 4(%%esp)\n\t"
      "jg " LOOP_LABEL(top) "\n\t"
      "jmp " LOOP_LABEL(run) "\n"
      // lea keeps the compare's flags.
      LOOP_LABEL(notlitafter1) ":\n\t"
      "leal 1(%%edi), %%edi\n"
      LOOP_LABEL(notlit) ":\n\t"
      "jge " LOOP_LABEL(slow) "\n\t"
      "movl %%edx, (%%esp)\n\t"
      "movzbl %%dl, %%ecx\n\t"
      "leal -0x80(%%ebp,%%ecx), %%ebp\n\t"
      // The position code and its extra bits.
      LOAD_WINDOW
      "movl %%eax, %%edx\n\t"
      "shrl $24, %%edx\n\t"
      "movzwl %c[st](%%ebx,%%edx,2), %%ecx\n\t"
      "testb $0x40, %%cl\n\t"
      "jnz " LOOP_LABEL(posslow) "\n\t"
      "movzbl %%ch, %%edx\n\t"
      "shll %%cl, %%eax\n\t"
      "movzbl %%cl, %%ecx\n\t"
      "addl %%ecx, %%ebp\n\t"
      "leal -1(%%edx), %%ecx\n\t"
      "cmpl $17, %%ecx\n\t"
      "ja " LOOP_LABEL(posspecial) "\n\t"
      "addl %%ecx, %%ebp\n\t"
      "movl $1, %%edx\n\t"
      "shldl %%cl, %%eax, %%edx\n\t"
      "incl %%edx\n"
      // edx the distance: the match's source, tested against the output's start.
      LOOP_LABEL(distance) ":\n\t"
      "movl %%edi, %%eax\n\t"
      "subl %%edx, %%eax\n\t"
      "jb " LOOP_LABEL(bad) "\n\t"
      "cmpl 8(%%esp), %%eax\n\t"
      "jb " LOOP_LABEL(bad) "\n\t"
      "movzbl 1(%%esp), %%ecx\n\t"
      "cmpl $4, %%edx\n\t"
      "jb " LOOP_LABEL(near) "\n\t"
      "movl (%%eax), %%edx\n\t"
      "movl %%edx, (%%edi)\n\t"
      "movl 4(%%eax), %%edx\n\t"
      "movl %%edx, 4(%%edi)\n\t"
      "cmpl $5, %%ecx\n\t"
      "ja " LOOP_LABEL(long) "\n\t"
      "leal 3(%%edi,%%ecx), %%edi\n\t"
      "decl 4(%%esp)\n\t"
      "jg " LOOP_LABEL(top) "\n\t"
      "jmp " LOOP_LABEL(run) "\n"
      // More than 8 bytes: the rest 8 at a time.
      LOOP_LABEL(long) ":\n\t"
      "leal 3(%%edi,%%ecx), %%ecx\n\t"
      "addl $8, %%eax\n\t"
      "addl $8, %%edi\n"
      LOOP_LABEL(words) ":\n\t"
      "movl (%%eax), %%edx\n\t"
      "movl %%edx, (%%edi)\n\t"
      "movl 4(%%eax), %%edx\n\t"
      "movl %%edx, 4(%%edi)\n\t"
      "addl $8, %%eax\n\t"
      "addl $8, %%edi\n\t"
      "cmpl %%ecx, %%edi\n\t"
      "jb " LOOP_LABEL(words) "\n\t"
      "jmp " LOOP_LABEL(matched) "\n"
      // Distance 1 to 3.
      LOOP_LABEL(near) ":\n\t"
      "leal 3(%%edi,%%ecx), %%ecx\n\t"
      "cmpl $1, %%edx\n\t"
      "jne " LOOP_LABEL(stride) "\n\t"
      "movzbl (%%eax), %%eax\n\t"
      "imull $0x01010101, %%eax, %%eax\n"
      LOOP_LABEL(fill) ":\n\t"
      "movl %%eax, (%%edi)\n\t"
      "addl $4, %%edi\n\t"
      "cmpl %%ecx, %%edi\n\t"
      "jb " LOOP_LABEL(fill) "\n\t"
      "jmp " LOOP_LABEL(matched) "\n"
      LOOP_LABEL(stride) ":\n\t"
      "pushl %%ebx\n"
      LOOP_LABEL(strideword) ":\n\t"
      "movl (%%eax), %%ebx\n\t"
      "movl %%ebx, (%%edi)\n\t"
      "addl %%edx, %%eax\n\t"
      "addl %%edx, %%edi\n\t"
      "cmpl %%ecx, %%edi\n\t"
      "jb " LOOP_LABEL(strideword) "\n\t"
      "popl %%ebx\n"
      LOOP_LABEL(matched) ":\n\t"
      "movl %%ecx, %%edi\n\t"
      "decl 4(%%esp)\n\t"
      "jg " LOOP_LABEL(top) "\n\t"
      "jmp " LOOP_LABEL(run) "\n"
      // Position code 0 (distance 1, no extra bits), or extra bits past the window: then
      // back before the position code, whose length the position set's lengths hold.
      LOOP_LABEL(posspecial) ":\n\t"
      "testl %%edx, %%edx\n\t"
      "jnz " LOOP_LABEL(poslong) "\n\t"
      "movl $1, %%edx\n\t"
      "jmp " LOOP_LABEL(distance) "\n"
      LOOP_LABEL(poslong) ":\n\t"
      "movzbl %c[sl](%%ebx,%%edx), %%ecx\n\t"
      "subl %%ecx, %%ebp\n"
      // Back to the match's first bit: its entry's low byte is 0x80 plus its length.
      LOOP_LABEL(posslow) ":\n\t"
      "movzbl (%%esp), %%ecx\n\t"
      "subl %%ecx, %%ebp\n\t"
      "addl $0x80, %%ebp\n"
      LOOP_LABEL(slow) ":\n\t"
      "movl %[slow], %%eax\n\t"
      "jmp " LOOP_LABEL(exit) "\n"
      LOOP_LABEL(bad) ":\n\t"
      "movl %[bad], %%eax\n\t"
      "jmp " LOOP_LABEL(exit) "\n"
      // The next run: at most the block's codes left, and as many as the room allows.
      LOOP_LABEL(run) ":\n\t"
      "movl 4(%%esp), %%ecx\n\t"
      "incl %%ecx\n\t"
      "addl 16(%%esp), %%ecx\n\t"
      "movl %%ecx, 16(%%esp)\n\t"
      "movl $-1, 4(%%esp)\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz " LOOP_LABEL(done) "\n\t"
      "movl 24(%%esp), %%eax\n\t"
      "subl %%edi, %%eax\n\t"
      "movl $0x3e0f83e1, %%edx\n\t"  // output room / 264
      "mull %%edx\n\t"
      "shrl $6, %%edx\n\t"
      "cmpl %%edx, %%ecx\n\t"
      "cmoval %%edx, %%ecx\n\t"
      "movl %%ebp, %%eax\n\t"
      "shrl $3, %%eax\n\t"
      "addl %%esi, %%eax\n\t"
      "movl 20(%%esp), %%edx\n\t"
      "subl %%eax, %%edx\n\t"
      "subl $8, %%edx\n\t"             // (input room - 8) / 8
      "jb " LOOP_LABEL(done) "\n\t"
      "shrl $3, %%edx\n\t"
      "cmpl %%edx, %%ecx\n\t"
      "cmoval %%edx, %%ecx\n\t"
      "subl %%ecx, 16(%%esp)\n\t"
      "decl %%ecx\n\t"
      "movl %%ecx, 4(%%esp)\n\t"
      "jg " LOOP_LABEL(top) "\n"
      LOOP_LABEL(done) ":\n\t"
      "xorl %%eax, %%eax\n"
      LOOP_LABEL(exit) ":\n\t"
      "movl 28(%%esp), %%ecx\n\t"
      "movl %%ebp, 4(%%ecx)\n\t"
      "movl %%edi, 8(%%ecx)\n\t"
      "movl 4(%%esp), %%edx\n\t"
      "incl %%edx\n\t"
      "addl 16(%%esp), %%edx\n\t"
      "movl %%edx, 16(%%ecx)\n\t"
      "addl $32, %%esp\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "popl %%ebx\n\t"
      "popl %%ebp\n\t"
      : "+a"(r)
      : [ct] "i"(offsetof(DecompressScratch, CharTable)), [st] "i"(offsetof(DecompressScratch, SmallTable)),
        [sl] "i"(offsetof(DecompressScratch, SmallLengths)),
        [slow] "i"(static_cast<UINT32>(RunStop::SlowCode)), [bad] "i"(static_cast<UINT32>(RunStop::BadDistance))
      : "ecx", "edx", "memory", "cc");
  return static_cast<RunStop>(r);
}

#endif
