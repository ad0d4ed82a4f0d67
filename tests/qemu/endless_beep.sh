#!/usr/bin/env bash
# A report whose value selects a beep pattern that never ends ends the run with that
# pattern's exit value, whatever its type (patterns go by value alone): here a progress code
# with the recovery-failed value, reported before memory, where the pattern would spin for ever.
# usage: endless_beep.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value 3 "the recovery-failed exit value"
expect_log '^BeepProbe: running at 0xFF[0-9A-F]{6} \(flash, in place\)' "the probe ran before memory"
expect_log '^status: progress 0x0303800A the recovery-failed value \(endless beep\) @[0-9]+$' "the report, its value's meaning given whatever its type"
expect_no_log '^BeepProbe: the report returned' "the run ends at the report"
expect_log '^board: end of the run, exit value 0x03' "the board ended the run"
expect_post "01 02 03 04 10" "SEC and core entry; the value has no progress checkpoint"
echo "scenario passed: endless beep value ends the run"
