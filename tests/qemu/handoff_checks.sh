#!/usr/bin/env bash
# The DXE stand-in's verdicts beyond the reference boot.
# usage: handoff_checks.sh FLASH OUTDIR one-gb-pages|two-mib-pages|wrong-file
#   one-gb-pages: the reference image on a processor with 1 GiB pages (the board's default):
#                 the tables map all 40 address bits of the CPU HOB (1 GiB pages above 4 GiB)
#                 in 8 pages.
#   two-mib-pages: the same on a processor without them: 2 MiB pages over 39 bits, 515 pages.
#   phys-bits-48: a processor with 48 physical address bits: all 48 mapped, 1 GiB pages above
#                 4 GiB, 518 pages.
#   phys-bits-52: one with 52 (a 5-level-paging server): the 48 bits 4-level paging reaches are
#                 mapped, as with 48.
#   wrong-file:   the stand-in in a file of another name: its module-HOB check fails, and the
#                 run ends with the failure value 0x11, not the verified hand-off.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# The page tables' allocation (EfiACPIMemoryNVS in the stand-in's HOB dump) is $1 pages long.
expect_table_pages() {
  local tables from to
  tables=$(sed -nE 's/^DXE: HOB 0x[0-9A-F]+ allocation 0x([0-9A-F]+)-0x([0-9A-F]+) EfiACPIMemoryNVS, .*/\1 \2/p' "$LOG")
  read -r from to <<<"$tables"
  [ -n "$to" ] && [ $((16#$to - 16#$from)) -eq $(($1 * 4096)) ] || fail "the page tables take [$tables], not $1 pages"
}

case $3 in
  one-gb-pages)
    export BOOT_CPU="qemu64,+pdpe1gb"
    boot_image "$1" "$2"
    expect_value $BOOT_COMPLETE "the verified hand-off"
    expect_log '^DXE: check identity map at 0x000000FFFFFFFFFF \(top of the mapped space\): page of 1048576 KiB at 0x000000FFC0000000: ok$' "1 GiB pages map up to 2^40"
    expect_log '^DXE: check nothing mapped at 0x0000010000000000 \(40 address bits mapped\): ok$' "and no further"
    expect_log '^DXE: check identity map at 0xFF000000 \(flash\): page of 2048 KiB' "the first 4 GiB in 2 MiB pages"
    expect_table_pages 8 ;;
  two-mib-pages)
    export BOOT_CPU="qemu64"
    boot_image "$1" "$2"
    expect_value $BOOT_COMPLETE "the verified hand-off"
    expect_log '^DXE: check identity map at 0x0000007FFFFFFFFF \(top of the mapped space\): page of 2048 KiB at 0x0000007FFFE00000: ok$' "2 MiB pages up to 2^39"
    expect_log '^DXE: check nothing mapped at 0x0000008000000000 \(39 address bits mapped\): ok$' "and no further"
    expect_table_pages 515 ;;
  phys-bits-48|phys-bits-52)
    bits=${3#phys-bits-}
    export BOOT_CPU="qemu64,+pdpe1gb,phys-bits=$bits"
    boot_image "$1" "$2"
    expect_value $BOOT_COMPLETE "the verified hand-off"
    expect_log "^DXE: HOB 0x[0-9A-F]+ CPU: $bits memory address bits" "the CPU HOB gives the processor's $bits bits"
    expect_log '^DXE: check identity map at 0x0000FFFFFFFFFFFF \(top of the mapped space\): page of 1048576 KiB at 0x0000FFFFC0000000: ok$' "1 GiB pages map up to 2^48"
    expect_table_pages 518 ;;
  wrong-file)
    boot_image "$1" "$2"
    expect_value 17 "the stand-in's failure value (0x11)"
    expect_log '^DXE: check module HOB: file C0FFEE00-1234-4D5E-8F90-ABCDEF012345, .*: FAILED$' "the module HOB names the other file"
    expect_log '^DXE: check long mode: .*: ok$' "the other checks still pass"
    expect_log '^DXE: HOB 0x[0-9A-F]+ end of the HOB list' "the HOB list is still printed"
    expect_log '^DXE: hand-off check FAILED$' "the verdict"
    expect_no_log '^DXE: hand-off verified' "no verified hand-off" ;;
esac
echo "scenario passed: hand-off checks, $3"
