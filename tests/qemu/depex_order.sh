#!/usr/bin/env bash
# A PEIM whose dependency expression only a later PEIM of the same volume satisfies runs in
# the next pass, after that PEIM.
# usage: depex_order.sh FLASH OUTDIR MAP
set -uo pipefail
. "$(dirname "$0")/lib.sh"
waiter=$(awk '/ DepexWaiter PEIM/ {print $2}' "$3")
provider=$(awk '/ ProbeProvider PEIM/ {print $2}' "$3")
boot_image "$1" "$2"
[ -n "$waiter" ] && [ -n "$provider" ] && [ $((waiter)) -lt $((provider)) ] ||
  fail "DepexWaiter ($waiter) does not lie before ProbeProvider ($provider) in the volume"
expect_value $BOOT_COMPLETE "the end of a complete boot"
expect_order '^ProbeProvider: installing the probe PPI' '^DepexWaiter: running' "DepexWaiter deferred to the next pass"
expect_log '^DepexWaiter: the probe PPI is installed' "its dependency held when it ran"
expect_log '^status: progress 0x03038001 ' "the probe reported"
expect_log '^PostMemoryCheck: .*the core runs from its copy in memory' "the rest of the boot is intact"
expect_post "10 2f 31 e1 e0" "memory init, InstallPeiMemory, the probe, the post-memory check"
echo "scenario passed: dependency satisfied by a later PEIM"
