#!/usr/bin/env bash
# The variable store steers the boot through both variable PPIs, read in place from flash
# before memory (the probe running in place) and after it (the probe loaded into memory),
# and through the DXE IPL, whose memory-type HOB the DXE stand-in prints. MODE is
#   board   the board's store: the memory-type table from the variable (not the built-in
#           one nor its superseded copy) in the probe and in the HOB, every live variable
#           enumerated through the older PPI, keyed and narrow names looked up
#   erased  an erased store: nothing found, the enumeration ends at once, the HOB holds the
#           built-in table
#   gap     the board's variables behind a block map with a gap: all found by lookup, the
#           HOB holds the variable's table, the enumeration refused
# usage: variables.sh FLASH OUTDIR MODE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
mode=$3

# Both runs of the probe print the line: the one before memory and the one after.
expect_twice() {
  local n
  n=$(grep -cE -- "$1" "$LOG")
  [ "$n" -eq 2 ] || fail "$n log lines match '$1', expected one before memory and one after ($2)"
}

expect_value $BOOT_COMPLETE "the end of a complete boot"
expect_order '^VariableProbe: running at 0xFF[0-9A-F]{6} \(flash, in place\)' 'InstallPeiMemory' \
  "the probe reads the store before memory, in place"
expect_order 'InstallPeiMemory' '^VariableProbe: running at 0x0[0-9A-F]{7} \(memory\)' "and again after memory"
board_table='memory types: 5=64 6=40 10=128 9=24 0=32 3=2048 4=6144 14=0$'
hob='^DXE: HOB 0x[0-9A-F]{8} memory-type table, 64 bytes:'
variable_hob="$hob 5:64 6:40 10:128 9:24 0:32 3:2048 4:6144 14:0, length 88$"
builtin_hob="$hob 5:48 6:32 10:96 9:16 0:48 3:1536 4:5376 14:0, length 88$"
[ "$(grep -cE -- "$hob" "$LOG")" -eq 1 ] || fail "not exactly one memory-type HOB reached DXE"
not_found=0x8000000E
case $mode in
  board|gap)
    expect_twice '^VariableProbe: MemoryTypeInformation through the PI PPI: status 0x00000000, 64 bytes, attributes 0x07$' \
      "the table variable is found, with the attributes of its record"
    expect_twice "^VariableProbe: $board_table" "the variable's own table, not the built-in one or the older copy"
    expect_twice '^VariableProbe: lookup "PlatformLang": status 0x00000000 5 bytes: 65 6E 2D 55 53$' "keyed, narrow name"
    expect_twice '^VariableProbe: lookup "Timeout": status 0x00000000 2 bytes: 03 00$' "the live copy, not the superseded one"
    expect_twice '^VariableProbe: lookup "BoardRevision": status 0x00000000 1 bytes: 02$' "full GUID, UTF-16 name"
    expect_log "$variable_hob" "the DXE IPL put the variable's table into the HOB"
    ;;
  erased)
    expect_twice "^VariableProbe: MemoryTypeInformation through the PI PPI: status $not_found$" "no table in an erased store"
    expect_no_log '^VariableProbe: variable ' "no variable in an erased store"
    for name in MemoryTypeInformation PlatformLang Timeout BoardRevision; do
      expect_twice "^VariableProbe: lookup \"$name\": status $not_found$" "$name is not there"
    done
    expect_log "$builtin_hob" "without the variable the DXE IPL uses its built-in table"
    ;;
esac
case $mode in
  board)
    names=$(sed -nE 's/^VariableProbe: variable [0-9A-F-]+ "([^"]*)" lookup 0x00000000 .*/\1/p' "$LOG" | tr '\n' ' ')
    once="MemoryTypeInformation PlatformLang Timeout BoardRevision "
    [ "$names" = "$once$once" ] || fail "enumerated '$names': every live variable once a run, in store order"
    expect_twice '^VariableProbe: variable 8BE4DF61-93CA-11D2-AA0D-00E098032B8C "Timeout" lookup 0x00000000 2 bytes: 03 00$' \
      "the keyed GUID resolved through the key table"
    ;;
  gap)
    expect_no_log '^VariableProbe: variable ' "a store with a block map is not enumerated"
    ;;
esac
expect_twice "^VariableProbe: enumeration ends: status $not_found$" "the enumeration ends"
echo "scenario passed: variables ($mode)"
