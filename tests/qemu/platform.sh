#!/usr/bin/env bash
# The core's platform modules on q35: the LPC decodes the Super I/O set-up opened, the board
# variant asked for through the board's PPIs, the PM status HOB, the record list from the
# board's source, register tables applied to scratch registers, and the serial copy of the log.
# usage: platform.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value $BOOT_COMPLETE "the end of a complete boot"
# Serial A at 0x3F8, B at 0x2F8 (select 1 in bits 4-6); enables: serial A and B, parallel,
# floppy, keyboard, configuration ports 0x2E/0x2F; 0xA00-0xAFF and 0x800-0x8FF in the first
# two generic registers.
expect_log '^LpcProbe: LPC 0x80 0x0010 0x82 0x140F 0x84 0x00FC0A01 0x88 0x00FC0801 0x8C 0x00000000 0x90 0x00000000$' \
  "the decodes of the decode table"
expect_order '^LpcProbe: running' '^BoardPlatform: running' "the probe runs first"
expect_log '^BoardPlatform: board variant asked for, answered 1$' "the deferred variant setting asked the board"
expect_log '^PlatformProbe: running at 0x0[0-9A-F]{7} \(memory\)' "the probe ran after memory"
expect_log '^PlatformProbe: PM status HOB, 0x0020 bytes, PM1 status 0x[0-9A-F]{4}$' "the PM status HOB"
# The DXE core finds the same HOB in the hand-off list.
pm=$(sed -nE 's/^PlatformProbe: PM status HOB, .* PM1 status (0x[0-9A-F]{4})$/\1/p' "$LOG")
expect_log "^DXE: HOB 0x[0-9A-F]+ PM status, 8 bytes: PM1 status $pm, length 32\$" "the PM status HOB handed to DXE"
expect_log '^PlatformProbe: record list asked with size 0: status 0x80000005, 24 bytes needed$' "three records needed"
expect_log '^PlatformProbe: record list: status 0x00000000 1112131415161718 2122232425262728 3132333435363738$' \
  "the board's records as they stand"
expect_log '^PlatformProbe: register tables: LPC 0x50 0x3C -> 0x35, LPC 0x54 0xFFFFFFFF -> 0xFFFF00FF$' \
  "bits kept then set, bits cleared then set"
# Every decoded line also reached COM1, CR LF, from the first report on.
SERIAL=$2/serial.log
[ -s "$SERIAL" ] || fail "nothing on the serial port"
diff <(grep '^status: ' "$LOG") <(tr -d '\r' <"$SERIAL" | grep '^status: ') >/dev/null ||
  fail "the serial log does not hold the status lines of the boot log"
grep -q $'\r$' "$SERIAL" || fail "serial lines do not end in CR LF"
echo "scenario passed: platform modules"
