#!/usr/bin/env bash
# A machine with no RAM above 16 MiB: the memory PEIM reports "memory: none detected", whose
# beep pattern never ends; the board ends the run at that report instead.
# usage: no_ram.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
export BOOT_QEMU_EXTRA="-m 16"
boot_image "$1" "$2"
expect_value 2 "the memory-not-detected exit value"
expect_log '^status: error major 0x00051009 memory: none detected' "the report"
expect_no_log '^Stall: running' "no memory, no Stall"
expect_post "10 2f 53" "memory init, then memory not detected"
echo "scenario passed: no RAM above 16 MiB"
