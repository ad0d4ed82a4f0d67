#!/usr/bin/env bash
# The image without the memory PEIM: dispatch ends without memory (0x030F8002 with its
# finite beep pattern, which without a Stall PPI returns at once), then the DXE IPL lookup.
# usage: no_memory.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value $NO_DXE_IPL "without memory there is no DXE IPL"
expect_no_log '^MemoryInit' "MemoryInit is not in the image"
expect_no_log '^Stall: running' "Stall waits for memory and never runs"
expect_no_log '^PostMemoryCheck: running' "PostMemoryCheck never runs"
expect_log '^Reset: running at 0xFF[0-9A-F]{6} \(flash, in place\)' "the other pre-memory PEIMs still run"
[ "$(grep '^status: ' "$LOG" | tail -2 | cut -d' ' -f2-4 | tr '\n' ' ')" = "error major 0x030F8002 error major 0x03028000 " ] ||
  fail "the last two reports are not 0x030F8002 then 0x03028000"
expect_post "10 55" "the no-memory checkpoint"
# With a Stall PPI the pattern would wait 7 s (7e9 instructions); without, it is over at once.
before=$(instructions_at '^status: error major 0x030F8002')
after=$(instructions_at '^status: error major 0x03028000')
[ -n "$before" ] && [ -n "$after" ] && [ $((after - before)) -lt 1000000 ] ||
  fail "the beep pattern took $((after - before)) instructions"
echo "scenario passed: no memory PEIM (beep pattern over in $((after - before)) instructions)"
