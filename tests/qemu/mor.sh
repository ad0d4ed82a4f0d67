#!/usr/bin/env bash
# The memory-overwrite request reaches the board's memory-clear PPI only as the single byte 1:
#   control     "MemoryOverwriteRequestControl" = 0x01: requested
#   control-11  "MemoryOverwriteRequestControl" = 0x11 (with the auto-detect bit): not requested
#   zq          "ZqMor" = 0x01 alone: requested
#   none        neither variable (the reference store): not requested
#   s3          "MemoryOverwriteRequestControl" = 0x01 on an S3 resume: nothing is done
# usage: mor.sh FLASH OUTDIR MODE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
if [ "$3" = s3 ]; then
  expect_value 125 "an S3 resume without a resume PPI ends at the reset"
  expect_order '^S3Probe: setting the boot mode to S3 resume' '^BoardPlatform: running' "S3 is known when the PPI arrives"
else
  expect_value $BOOT_COMPLETE "the end of a complete boot"
fi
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
