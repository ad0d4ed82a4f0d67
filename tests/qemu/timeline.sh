#!/usr/bin/env bash
# The picture make run draws of a boot: phases, status marks, the migration, from a real log.
# usage: timeline.sh ROOT FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$2" "$3"
svg=$3/boot.svg
"$1/scripts/boot-timeline" "$LOG" "$svg" || fail "boot-timeline failed"
grep -q '^<svg ' "$svg" || fail "no SVG written"
grep -q '>pre-memory<' "$svg" || fail "no pre-memory band"
grep -q '>post-memory<\|>migration<' "$svg" || fail "no band after memory"
grep -q 'InstallPeiMemory' "$svg" || fail "no mark for the InstallPeiMemory report"
echo "scenario passed: boot timeline"
