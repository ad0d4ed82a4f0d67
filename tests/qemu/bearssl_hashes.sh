#!/usr/bin/env bash
# BearSSL as the firmware build compiles it (freestanding IA32, run in place from flash)
# gives the published digests of "abc".
# usage: bearssl_hashes.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value $BOOT_COMPLETE "the end of a complete boot"
expect_log '^HashProbe: running at 0x[0-9A-F]{8} \(flash, in place\)' "the probe runs in place"
expect_log '^HashProbe: sha1\(abc\) A9993E364706816ABA3E25717850C26C9CD0D89D$' "SHA-1"
expect_log '^HashProbe: sha256\(abc\) BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD$' "SHA-256"
expect_log '^HashProbe: sha384\(abc\) CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7$' "SHA-384"
expect_log '^HashProbe: sha512\(abc\) DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F$' "SHA-512"
echo "scenario passed: BearSSL digests in the firmware build"
