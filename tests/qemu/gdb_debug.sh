#!/usr/bin/env bash
# gdb on a real boot through scripts/debug-qemu: it stops at a PEIM's entry where the PEIM runs
# in place in flash, then at core functions in the core's copy in memory after migration, with
# source lines, backtraces, arguments and a local variable, then in the 64-bit DXE stand-in
# after the switch into long mode.
# usage: gdb_debug.sh ROOT FLASH OUTDIR
set -uo pipefail
root=$1 flash=$2 out=$3
mkdir -p "$out"
cat >"$out/commands.gdb" <<'GDB'
pei-break MemoryInit
continue
bt
printf "pc %08x\n", $pc
delete
break RunDispatcher
continue
break LoadPeim
continue
bt
printf "pc %08x\n", $pc
print instance
pei-bootmode
pei-hobs
python import time; t = time.time(); gdb.execute("pei-ppis"); print("pei-ppis took %.2f s" % (time.time() - t))
python import time; t = time.time(); gdb.execute("pei-dispatch"); print("pei-dispatch took %.2f s" % (time.time() - t))
print **PeiServices
python
try:
    gdb.execute("pei-break NoSuchPeim")
except gdb.error as e:
    print("refused: %s" % e)
end
pei-console 3
delete
break DxeStandInMain
continue
printf "cs %x\n", $cs
continue
bt
print HobList == $rcx
quit
GDB
DEBUG_OUT=$out DEBUG_TIMEOUT=120 timeout 150 "$root/scripts/debug-qemu" --batch "$out/commands.gdb" "$flash" \
  >"$out/gdb.txt" 2>&1
got=$out/gdb.txt
fail() {
  echo "scenario FAILED: $*" >&2
  echo "---- gdb ($got) ----" >&2
  cat "$got" >&2
  exit 1
}
expect() { grep -qE -- "$1" "$got" || fail "no gdb line matches '$1' ($2)"; }
expect '^pei: symbols of MemoryInit at 0xFF' "the PEIM in place gets its symbols at its flash address"
expect '^Breakpoint 1, MemoryInitEntry \(PeiServices=0x[0-9a-f]+\) at .*board/qemu/peim/memory_init/memory_init.cpp:[0-9]+' \
  "a stop at the PEIM's entry, with its source line"
expect '^#1 .* in CallPeim \(' "the backtrace leads from the PEIM into the core"
expect '^#2 .* in DispatchPeim \(' "the frameless CallPeim unwinds to its real caller"
expect '^#[0-9]+ .* in CoreEntry \(' "the backtrace reaches the core's entry"
expect '^#[0-9]+ .* in sec_entry32 \(\) at .*board/qemu/sec/entry32.S' "and SEC, with SEC's own symbols"
expect '^pc ff' "the PEIM runs in flash"
expect '^pei: symbols of PeiCore at 0x0' "the core's copy in memory gets its symbols when the core reloads itself"
expect '^Breakpoint 2\.[0-9], RunDispatcher \(SecCoreData=0x[0-9a-f]+, Private=0x[0-9a-f]+\) at .*core/dispatcher.cpp:' \
  "a stop in the core's copy"
expect '^#0 +LoadPeim \(PeiServices=0x[0-9a-f]+, FileHandle=0x[0-9a-f]+' "a stop at a core function of the copy"
expect '^#[0-9]+ .*RunDispatcher \(' "its backtrace"
expect '^pc 0[0-7]' "the stop is in the copy in memory, not in flash"
expect '^\$1 = 0$' "a local variable of the copy"
expect '^boot mode 0x00 ' "pei-bootmode"
expect '^  0x[0-9A-F]{8} hand-off: version 0x[0-9A-F]{4}, boot mode 0x00 \(full configuration\).*, length 56$' \
  "pei-hobs starts at the hand-off HOB, decoded"
expect 'system memory 0x00100000-0x[0-9A-F]{8}, attributes 0x[0-9A-F]{8} \(present, initialized, tested' \
  "pei-hobs decodes resource attributes"
expect 'memory pool, [0-9]+ bytes: PPI g[A-Za-z0-9]+Guid' "pei-hobs names a pool's owner"
expect 'gEfiPeiMemoryDiscoveredPpiGuid' "pei-ppis shows the permanent-memory PPI"
expect '^  MemoryInit +(started|finished)' "pei-dispatch shows the memory PEIM's progress"
expect '^  PostMemoryCheck +pending: waits for gEfiPeiStallPpiGuid \(dependency\)' \
  "pei-dispatch says which PPI a pending PEIM waits for"
expect 'notify 0x[0-9A-F]{8} OnSecurityPpi flags' "notify routines by their source names"
expect 'InstallPpi = 0x[0-9a-f]+ <InstallPpi>' "function pointers in struct prints by their source names"
expect 'CpuIo = \(.*\) 0x[0-9a-f]+ <cpu_io::CpuIoInterface>' "pointers to globals by their source names"
expect "^refused: pei-break: no PEIM named 'NoSuchPeim' .*; known: .*MemoryInit" "an unknown PEIM is refused, the known offered"
expect '^---- .*boot.log, the last 3 of [0-9]+ lines ----' "pei-console shows the debug console"
expect ' @[0-9]+ \(under gdb\)$' "instruction stamps taken under gdb say so"
expect '^pei: stopped in real mode at CS:IP F000:FFF0, linear 0xFFFFFFF0, the reset vector' "the reset vector's CS:IP"
expect '^ *fffff01c <sec_reset16>:' "the code at the real address, with SEC's symbols"
! grep -qE 'No executable has been specified|^0x0000fff0 in \?\? \(\)' "$got" || fail "gdb's confusing first screen is back"
expect '^pei: long mode on at the DXE core.s entry 0x[0-9A-F]+; gdb now shows an x86-64 processor' \
  "a stop at the DXE entry, reconnected as x86-64"
expect '^pei: symbols of DxeStandIn at 0x0' "the DXE stand-in gets its symbols at its load address"
expect '^cs 38$' "64-bit code selector at the DXE entry"
expect '^Breakpoint [0-9]+, DxeStandInMain \(HobList=0x[0-9a-f]+' "a stop in the 64-bit stand-in with its arguments"
expect '^#1 .* in DxeStandInEntry \(' "its backtrace leads to its entry"
expect '^#2 .* in SwitchToLongModeAndCall \(' "and to the core's switch into long mode"
grep -E '^pei-(ppis|dispatch) took' "$got"
# gdb quit with the guest stopped: QEMU and the relay end with it.
for _ in $(seq 50); do
  left=$(pgrep -af -- "$out/relay.ready|path=$out/boot.log" | grep -v pgrep || true)
  [ -z "$left" ] && break
  sleep 0.2
done
[ -z "$left" ] || fail "after gdb quit, still running: $left"
echo "scenario passed: gdb debugging"
