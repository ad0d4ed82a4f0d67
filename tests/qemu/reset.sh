#!/usr/bin/env bash
# ResetSystem goes through the core to the board's Reset PPI, which resets through port
# 0xCF9; under -no-reboot QEMU ends the run there, without an exit value.
# usage: reset.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value 125 "QEMU ended at the reset"
expect_order '^ResetProbe: calling ResetSystem' '^Reset: resetting through port 0xCF9' "the Reset PPI handled the call"
expect_no_log '^ResetProbe: ResetSystem returned' "the reset does not return"
expect_no_log '0x030F8001' "a Reset PPI was there"
expect_post "01 02 03 04 10" "SEC and core entry, and no checkpoint of a missing Reset PPI"
[[ " $(post_codes) " != *" 5b "* ]] || fail "POST codes '$(post_codes)' hold 5b (ResetSystem without a Reset PPI)"
echo "scenario passed: reset through the Reset PPI"
