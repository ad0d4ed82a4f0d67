#include "board/qemu/peim/boot_mode/waking_jump.h"

__asm__(R"(
  .text
  .globl _JumpToWakingVector
_JumpToWakingVector:
  cli
  movl  4(%esp), %eax
  jmpl  *%eax
)");
