/* The guest's code fills the top 64 KiB below 4 GiB; the bench puts the streams and their
 * directory below it. No writable data: everything it writes lives at fixed RAM addresses. */
ENTRY(guest_reset16)
SECTIONS {
  .text16 0xFFFF0000 : { KEEP(*(.text.reset16)) }
  .text : { *(.text*) *(.rodata*) }
  ASSERT(. <= 0xFFFFFFF0, "the guest does not fit below the reset vector")
  . = 0xFFFFFFF0;
  .reset : { KEEP(*(.reset)) }
  guest_gdt_offset = guest_gdt_descriptor - 0xFFFF0000;
  /DISCARD/ : { *(.comment) *(.note*) *(.data*) *(.bss*) }
}
