#!/usr/bin/env bash
# The memory-overwrite request reaches the board's memory-clear PPI only as the single byte 1:
#   control     "MemoryOverwriteRequestControl" = 0x01: requested
#   control-11  "MemoryOverwriteRequestControl" = 0x11 (with the auto-detect bit): not requested
#   zq          "ZqMor" = 0x01 alone: requested
#   none        neither variable (the reference store): not requested
# usage: mor.sh FLASH OUTDIR MODE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value $BOOT_COMPLETE "the end of a complete boot"
case $3 in
  control|zq) flag=1 ;;
  *) flag=0 ;;
esac
expect_log '^BoardPlatform: running at 0xFF[0-9A-F]{6} \(flash, in place\)' "the board's platform PEIM ran"
expect_log "^BoardPlatform: clear-memory flag $flag\$" "the flag the core left in the PPI's record"
if grep -q ' at End of PEI$' "$LOG"; then
  expect_log "^BoardPlatform: clear-memory flag $flag at End of PEI\$" "the record as the board finds it at End of PEI"
fi
echo "scenario passed: memory-overwrite request ($3)"
