#!/usr/bin/env bash
# The flash layout table's flags on a real boot: a volume marked NO_RECOVERY_ON_ERROR whose
# header is blank leaves the boot normal, a COPY_TO_MEMORY volume's PEIM is loaded from the
# copy in RAM, not from the flash, and DXE sees no FV HOB of a volume published for PEI only
# (the HOB is there, hidden) but still the copy's.
# usage: volume_flags.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
mkdir -p "$2"
damaged=$2/flash.img
cp "$1" "$damaged"
blank_volume_header "$damaged" "${1%.img}.map" FVNORECOVERY
boot_image "$damaged" "$2/boot"
expect_value $BOOT_COMPLETE "a normal boot"
expect_no_log '^status: .* 0x03031004' "a failed volume marked NO_RECOVERY_ON_ERROR switches nothing"
expect_log '^ImageLog: ProbeProvider loaded into memory at 0x0[0-9A-F]{7}, 0x[0-9A-F]{8} bytes \(from its file at 0x0[0-9A-F]{7}\)' \
  "the COPY_TO_MEMORY volume's PEIM comes from the copy in RAM"
expect_log '^ProbeProvider: running at 0x0[0-9A-F]{7} \(memory\)' "and runs"
expect_log '^DXE: hand-off verified$' "the boot reached DXE"
expect_no_log '^DXE: HOB 0x[0-9A-F]+ firmware volume 0xFF720000-' "the PEI-only volume's FV HOB is hidden from DXE"
expect_log '^DXE: HOB 0x[0-9A-F]+ unused, length 24$' "as an unused HOB"
expect_log '^DXE: HOB 0x[0-9A-F]+ firmware volume 0x0[0-9A-F]{7}-0x0[0-9A-F]{7}, length 24$' \
  "the copy's FV HOB carries its RAM address, which the hand-off leaves alone"
echo "scenario passed: layout-table flags"
