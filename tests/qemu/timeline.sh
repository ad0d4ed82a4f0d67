#!/usr/bin/env bash
# The picture make run draws of a boot: phases, status marks, the migration, from a real log.
# Each PEIM's bar spans its call (entry to return); every label of boot.svg and of the flash
# map lies inside its picture and clear of every other, as headless Chromium lays them out.
# usage: timeline.sh ROOT FLASH OUTDIR [FWIMAGE]
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$2" "$3"
svg=$3/boot.svg
"$1/scripts/boot-timeline" "$LOG" "$svg" || fail "boot-timeline failed"
grep -q '^<svg ' "$svg" || fail "no SVG written"
grep -q '<title>SEC: [0-9]* instructions</title>' "$svg" || fail "no band for SEC, the first of the board's phases"
grep -q '<title>post-memory dispatch: [0-9]* instructions</title>' "$svg" || fail "no band after memory"
grep -q '>hand-off to DXE<' "$svg" || fail "the hand-off is not labelled"
grep -q '<title>DxeStandIn: [0-9]*-[0-9]*, [0-9]* instructions</title>' "$svg" || fail "no bar for the DXE image"
grep -q 'InstallPeiMemory' "$svg" || fail "no mark for the InstallPeiMemory report"
grep -q '>guest instructions<' "$svg" || fail "no instruction axis"
grep -q 'loading file ImageLog<' "$svg" || fail "files are not named in the status marks"
# PostMemoryCheck's bar ends where it returned, before the DXE IPL is entered.
ipl=$(instructions_at '^status: progress 0x03021001 ')
check_end=$(sed -n 's/.*<title>PostMemoryCheck: [0-9]*-\([0-9]*\), .*/\1/p' "$svg" | head -1)
[ -n "$check_end" ] && [ -n "$ipl" ] && [ "$check_end" -lt "$ipl" ] ||
  fail "PostMemoryCheck's bar ends at ${check_end:-?}, not before the DXE IPL at ${ipl:-?}"
fwimage=${4:-$1/build/tools/fwimage}
"$fwimage" map "$2" -o "$3/map.svg" || fail "fwimage map failed"
python3 "$(dirname "$0")/svg_labels.py" "$svg" "$3/map.svg" >"$3/labels.txt" 2>&1 ||
  fail "labels cut or overlapping: $(cat "$3/labels.txt")"
cat "$3/labels.txt"
echo "scenario passed: boot timeline"
