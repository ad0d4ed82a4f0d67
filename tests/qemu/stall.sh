#!/usr/bin/env bash
# The Stall PPI on the power-management timer waits at least the time asked and little more,
# also across the wrap of the timer's 24-bit counter (every 4.69 s of machine time; the last
# delay spans the first wrap). Under -icount shift=0 the time-stamp counter the probe reads
# runs at one count per nanosecond of the same machine clock.
# usage: stall.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
# The 5 s delay costs some 25 s of host time.
export BOOT_TIMEOUT=150
boot_image "$1" "$2"
expect_value $BOOT_COMPLETE "the end of a complete boot"
expect_order '^Stall: running' '^StallProbe: running at 0x0[0-9A-F]{7} \(memory\)' "the probe waits for the Stall PPI"
for us in 0 1 3 1000 20000 5000000; do
  took=$(sed -nE "s/^StallProbe: Stall\\($us us\\) took ([0-9]+) ns$/\\1/p" "$LOG")
  [ -n "$took" ] || fail "no timing for Stall($us)"
  # Call overhead and the timer's 279 ns tick make up the slack.
  [ "$took" -ge $((us * 1000)) ] && [ "$took" -le $((us * 1000 + 2000)) ] ||
    fail "Stall($us us) took $took ns"
done
expect_log '^PostMemoryCheck: .*the core runs from its copy in memory' "the rest of the boot is intact"
expect_post "10 2f 31 e0" "memory init, InstallPeiMemory, post-memory check"
echo "scenario passed: Stall timings"
