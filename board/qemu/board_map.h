// Fixed addresses and ports of the QEMU q35 board, shared by SEC (assembly), the board's
// status-code listener in the core image and the board PEIMs. Plain numbers only: the
// assembler reads this file too.
#pragma once

// Flash: 16 MiB ROM ending at 4 GiB; the boot firmware volume sits at its top.
#define BOARD_FLASH_BASE 0xFF000000
#define BOARD_FLASH_SIZE 0x01000000

// The main firmware volume, as layout.toml places it (the flash layout table publishes it).
#define BOARD_MAIN_VOLUME_BASE 0xFF600000
#define BOARD_MAIN_VOLUME_SIZE 0x00008000

// SEC's own record in low RAM, outside temporary RAM: the time stamp taken at reset and the
// hand-off record given to the core (the core keeps that pointer across migration).
#define BOARD_SEC_DATA 0x00000500
#define BOARD_SEC_RESET_TSC (BOARD_SEC_DATA + 0x00)
#define BOARD_SEC_HANDOFF (BOARD_SEC_DATA + 0x10)

// The x87 control word SEC leaves: not the 0x037F the DXE hand-off loads (nor the value
// the processor resets to), so that the DXE stand-in can tell the switch loaded it.
#define BOARD_SEC_X87_CONTROL_WORD 0x027F

// The time stamps of the boot's phases (board/qemu/core/boot_stamps.h), 112 bytes.
#define BOARD_BOOT_STAMPS 0x00000600

// S3 (board/qemu/lib/s3_records.h): every normal boot's MemoryInit records at 0x700 the region
// it keeps for PEI's use on a resume; the resumed system's wake record (its waking vector)
// lies at 0x740. Both sit in the low pages every boot keeps reserved for SEC and PEI.
#define BOARD_S3_MEMORY_RECORD 0x00000700
#define BOARD_S3_WAKE_RECORD 0x00000740
#define BOARD_S3_WAKE_RECORD_MAX 0x000000C0
#define BOARD_S3_REGION_SIZE 0x00100000
#define BOARD_LOW_RESERVED_SIZE 0x00002000

// Where the core's status-code listener found the board's meanings file in the boot volume
// (board/qemu/core/status_meaning_lookup.cpp): its flash address, 0 before the first report;
// then the meaning it found last (16 bytes in all).
#define BOARD_STATUS_MEANINGS 0x000006E0

// The status-code listener's line buffer (board/qemu/core/console_line.h): a report's text
// is put together here once, then written to each console with one string instruction.
// Within the low pages every boot keeps reserved for SEC and PEI.
#define BOARD_CONSOLE_LINE 0x00000800
#define BOARD_CONSOLE_LINE_SIZE 0x00000400

// Written by the gdb extension (scripts/gdb/pei.py): how often the guest stopped under gdb so
// far, 0 without a debugger. Instruction stamps then include the time stopped, and say so.
#define BOARD_DEBUGGER_STOPS 0x000006F0

// The interrupt descriptor table; the 4 bytes below it stay free for the core.
#define BOARD_IDT_BASE 0x00001000
#define BOARD_IDT_VECTORS 32

// Temporary RAM: 64 KiB of plain low RAM, PEI memory (the first HOB list) at the bottom and
// SEC's stack above it. SEC fills all of it with BOARD_TEMP_RAM_PATTERN first, so the end of
// the boot can tell how much of each part was ever touched.
#define BOARD_TEMP_RAM_BASE 0x00080000
#define BOARD_TEMP_RAM_SIZE 0x00010000
#define BOARD_PEI_RAM_SIZE 0x00008000
#define BOARD_STACK_BASE (BOARD_TEMP_RAM_BASE + BOARD_PEI_RAM_SIZE)
#define BOARD_STACK_SIZE (BOARD_TEMP_RAM_SIZE - BOARD_PEI_RAM_SIZE)
#define BOARD_TEMP_RAM_PATTERN 0x5AA55AA5

// PCI express configuration space as SEC programs it into the host bridge (64 MiB).
#define BOARD_PCIEXBAR_BASE 0xF0000000
#define BOARD_PCIEXBAR_REG 0x60

// The ICH9 LPC bridge (00:1F.0) and the power-management I/O block SEC opens through it.
#define BOARD_LPC_DEVFN ((31 << 3) | 0)
#define BOARD_LPC_PMBASE_REG 0x40
#define BOARD_LPC_ACPI_CNTL_REG 0x44
#define BOARD_LPC_ACPI_ENABLE 0x80
// The RTC power status bit the chipset keeps in the LPC bridge (a variant of SEC raises it).
#define BOARD_LPC_RTC_POWER_REG 0xA4
#define BOARD_LPC_RTC_POWER_LOST 0x04
#define BOARD_PM_BASE 0x400
// PM1 status (write 1 to clear; WAK_STS in bit 15) and PM1 control, where SLP_TYP 1 with
// SLP_EN (0x2400) suspends q35 to RAM. CMOS register 0x0F reads 0xFE after that wake.
#define BOARD_PM1_STATUS (BOARD_PM_BASE + 0)
#define BOARD_PM1_CONTROL (BOARD_PM_BASE + 4)
#define BOARD_PM1_WAKE_STATUS 0x8000
#define BOARD_PM1_SUSPEND_TO_RAM 0x2400
#define BOARD_CMOS_SHUTDOWN_STATUS 0x0F
#define BOARD_CMOS_S3_WAKE 0xFE
// The bridge's legacy decodes, which the Super I/O set-up opens: range selects at 0x80 (serial
// A in bits 0-2, 0 = 0x3F8), enables at 0x82 (bit 0 serial A).
#define BOARD_LPC_IO_DECODE_REG 0x80
#define BOARD_LPC_SERIAL_A_SELECT 0x7
#define BOARD_LPC_SERIAL_A_ENABLE 0x1

// Ports: QEMU's debug console and its isa-debug-exit device (QEMU exits with (V << 1) | 1).
// The console sits at 0xE9, outside the power-management block at 0x400-0x47F, which the
// board keeps decoded from the first stall on.
#define BOARD_DEBUG_PORT 0xE9
#define BOARD_EXIT_PORT 0xF4
// The DXE stand-in writes the raw TCG event log here (an isa-debugcon to build/qemu/eventlog.bin).
#define BOARD_EVENTLOG_PORT 0xEA
// COM1, a 16550 behind the LPC bridge: the board's status-code listener copies its lines there.
#define BOARD_SERIAL_PORT 0x3F8

// Values written to BOARD_EXIT_PORT. The boot script maps the QEMU exit status back to them.
#define BOARD_EXIT_BOOT_END 0x01        // the no-DXE-IPL report (an image without the DXE IPL)
#define BOARD_EXIT_NO_MEMORY 0x02       // memory not detected (a beep pattern that never ends)
#define BOARD_EXIT_RECOVERY_FAILED 0x03 // recovery failed (a beep pattern that never ends)
#define BOARD_EXIT_CORE_HALTED 0x04     // the core reported that it cannot go on (migration, DXE IPL returned twice)
#define BOARD_EXIT_NO_CORE 0x05         // SEC found no core in the boot firmware volume
#define BOARD_EXIT_CORE_RETURNED 0x06   // the core returned to SEC
#define BOARD_EXIT_HANDOFF_VERIFIED 0x10 // the DXE stand-in found the hand-off as promised: a complete boot
#define BOARD_EXIT_HANDOFF_FAILED 0x11   // the DXE stand-in was entered, but a hand-off check failed
#define BOARD_EXIT_S3_RESUMED 0x12       // the DXE stand-in came back from its last S3 cycle with its memory intact
#define BOARD_EXIT_S3_RESUME_FAILED 0x13 // the DXE stand-in came back from S3, but its memory or wake record differs
#define BOARD_EXIT_EXCEPTION 0x30       // a processor exception reached SEC's handler
