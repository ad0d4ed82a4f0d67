# The compiler flags of all firmware code, shared by the firmware tree and by the
# benchmark's firmware-flags build of the decoder.
set(PEI_FW_CODE_FLAGS -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -mno-stack-arg-probe
  -mgeneral-regs-only -fno-zero-initialized-in-bss -ffunction-sections -fdata-sections -Os
  -Wall -Wextra -Werror)
