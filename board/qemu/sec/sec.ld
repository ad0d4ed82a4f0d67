/* SEC is the raw section of the volume-top file of the boot firmware volume: 24 bytes of file
 * header and 4 of section header in front of it make the file exactly 4 KiB, so it starts at
 * 0xFFFFF01C and the reset vector lands at 0xFFFFFFF0. The build pads the binary to
 * SEC_SIZE bytes. */
SEC_SIZE = 0x1000 - 28;
SEC_BASE = 0xFFFFF000 + 28;
SECTIONS {
  .text16 SEC_BASE : { *(.text.reset16) }
  .text : { *(.text*) *(.rodata*) }
  ASSERT(. <= 0xFFFFFFF0, "SEC does not fit below the reset vector")
  ASSERT(SEC_BASE >= 0xFFFF0000, "the IDT gates take every stub's upper half to be 0xFFFF")
  . = 0xFFFFFFF0;
  .reset : { *(.reset) }
  /DISCARD/ : { *(.comment) *(.note*) *(.data*) *(.bss*) }
}
