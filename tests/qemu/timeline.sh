#!/usr/bin/env bash
# The picture make run draws of a boot: phases, status marks, the migration, from a real log.
# usage: timeline.sh ROOT FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$2" "$3"
svg=$3/boot.svg
"$1/scripts/boot-timeline" "$LOG" "$svg" || fail "boot-timeline failed"
grep -q '^<svg ' "$svg" || fail "no SVG written"
grep -q '<title>SEC: [0-9]* instructions</title>' "$svg" || fail "no band for SEC, the first of the board's phases"
grep -q '<title>post-memory dispatch: [0-9]* instructions</title>' "$svg" || fail "no band after memory"
grep -q '>hand-off to DXE<' "$svg" || fail "the hand-off is not labelled"
grep -q '<title>DxeStandIn at [0-9]*</title>' "$svg" || fail "no bar for the DXE image's load"
grep -q 'InstallPeiMemory' "$svg" || fail "no mark for the InstallPeiMemory report"
echo "scenario passed: boot timeline"
