#!/usr/bin/env bash
# An exception in a PEIM ends with SEC's handler report and its exit value, not a hang.
# usage: exception.sh FLASH OUTDIR before|after   (the fault before or after migration)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value 48 "the exception exit value (0x30)"
expect_log '^Fault: executing UD2' "the fault PEIM ran"
expect_log '^EXCEPTION vector 0x06 error 0x00000000 EIP 0x[0-9A-F]{8} CS 0x00000010' "the handler's report"
expect_log '^  EAX 0x[0-9A-F]{8} EBX' "the registers"
expect_post "10 0f" "the exception checkpoint after core entry"
# The end of the run names the vector, the module and the function.
grep -qE '^run: exception #UD invalid opcode \(vector 0x06, error 0x00000000\) at EIP 0x[0-9A-F]{8}: Fault \+ 0x[0-9A-F]+ in FaultEntry$' \
  "$OUT.console" || fail "the exception is not decoded: $(grep '^run:' "$OUT.console")"
grep -q '^run: POST 0x0F SEC: exception$' "$OUT.console" || fail "the POST codes are not decoded"
grep -q '^run: exit value 0x30: a processor exception' "$OUT.console" || fail "the exit value is not decoded"
case $3 in
  before)
    expect_log '^Fault: running at 0xFF[0-9A-F]{6} \(flash, in place\)' "the fault comes before memory"
    expect_no_log '^MemoryInit: running' "the boot stops at the fault" ;;
  after)
    expect_log '^Fault: running at 0x0[0-9A-F]{7} \(memory\)' "the fault comes after migration"
    expect_log '^MemoryInit: InstallPeiMemory returned 0x00000000' "memory was installed first" ;;
esac
echo "scenario passed: exception $3 migration"
