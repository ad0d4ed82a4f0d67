#!/usr/bin/env bash
# An interactive gdb session as a firmware engineer has it, in a terminal (tmux) under make:
# Ctrl-C breaks into a running guest before and after long mode and gdb reports the stop;
# Ctrl-D ends gdb, and with it QEMU, the relay and the console pane. A second session whose
# terminal is closed and a batch session whose gdb is killed leave nothing behind either.
# usage: gdb_session.sh ROOT FLASH OUTDIR
set -uo pipefail
root=$1 flash=$(realpath "$2") out=$3
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
command -v tmux >/dev/null || { echo "scenario FAILED: tmux is not installed (scripts/setup installs it)" >&2; exit 1; }
server=pei-gdb-$$
tm() { tmux -L "$server" -f /dev/null "$@"; }
pane=""
cleanup() {
  tm kill-server 2>/dev/null
  # Anything a failed run left: end it by its pid.
  for p in $(pgrep -f -- "$out/[abc]/" || true); do [ "$p" != $$ ] && kill "$p" 2>/dev/null; done
}
trap cleanup EXIT
fail() {
  echo "scenario FAILED: $*" >&2
  [ -n "$pane" ] && { echo "---- the terminal ----" >&2; tm capture-pane -p -S -200 -t "$pane" >&2; }
  exit 1
}
# Each session's own directory: its name in every command line (the flash image's link, the
# logs, the relay's ready file) tells its processes from everyone else's.
session_dir() {
  mkdir -p "$out/$1"
  ln -sf "$flash" "$out/$1/flash.img"
  printf 'all:\n\tDEBUG_OUT=%s DEBUG_TIMEOUT=120 %s %s\n' "$out/$1" "$root/scripts/debug-qemu" "$out/$1/flash.img" \
    >"$out/$1/Makefile"
}
# The session's own terminal (the tmux server and the shell it runs) does not count.
left_of() { pgrep -af -- "$out/$1/" | grep -v -e pgrep -e "tmux -L $server" -e '; sleep 600' || true; }
expect_nothing_left() {
  local left
  # Bounds, not delays: on a loaded machine a process group can take many seconds to go.
  for _ in $(seq 300); do
    left=$(left_of "$1")
    [ -z "$left" ] && return 0
    sleep 0.2
  done
  fail "after $2, still running: $left"
}
screen() { tm capture-pane -p -S -300 -t "$pane"; }
wait_for() {
  for _ in $(seq "${3:-300}"); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.2
  done
  fail "the terminal never shows '$1' ($2)"
}
count_of() { screen | grep -cE -- "$1"; }
type_line() { tm send-keys -t "$pane" -l "$1"; tm send-keys -t "$pane" Enter; sleep 0.3; }

# Session a: Ctrl-C before and after long mode, then Ctrl-D.
session_dir a
tm new-session -d -s a -x 220 -y 60 "make -s -f $out/a/Makefile; echo make-ended >$out/a/ended; sleep 600"
pane=a
wait_for '^Breakpoint 1, MemoryInitEntry' "the first stop at the memory PEIM"
wait_for '^\(gdb\) ?$' "gdb's prompt"
type_line 'set {unsigned short}0x7000 = 0xfeeb'
type_line 'set $resume = $eip'
type_line 'set $eip = 0x7000'
type_line 'continue'
sleep 1
tm send-keys -t "$pane" C-c
wait_for '^Program received signal SIGINT' "Ctrl-C stops the guest in 32-bit code"
wait_for '^0x00007000 in' "the stop is where the guest ran"
type_line 'set $eip = $resume'
type_line 'delete'
type_line 'break DxeStandInMain'
type_line 'continue'
wait_for '^pei: long mode on at the DXE core' "the stop at the DXE entry, reconnected as x86-64" 400
type_line 'continue'
wait_for '^Breakpoint [0-9]+, DxeStandInMain' "the stop in the 64-bit stand-in"
type_line 'set {unsigned short}0x7000 = 0xfeeb'
type_line 'set $rip = 0x7000'
type_line 'continue'
sleep 1
tm send-keys -t "$pane" C-c
for _ in $(seq 100); do [ "$(count_of '^Program received signal SIGINT')" -ge 2 ] && break; sleep 0.2; done
[ "$(count_of '^Program received signal SIGINT')" -ge 2 ] || fail "Ctrl-C does not stop the guest in long mode"
wait_for '^0x0000000000007000 in' "the stop in long mode is where the guest ran"
! screen | grep -qE '^Quit$' || fail "a command after the interrupt was aborted with Quit"
[ "$(tm list-panes -t a | wc -l)" -eq 2 ] || fail "no second pane with the debug console"
tm send-keys -t "$pane" C-d
for _ in $(seq 600); do [ -f "$out/a/ended" ] && break; sleep 0.2; done
[ -f "$out/a/ended" ] || fail "Ctrl-D did not end the session"
expect_nothing_left a "Ctrl-D"
grep -q 'make-ended' "$out/a/ended" || fail "make did not end"

# Session b: the terminal is closed while gdb waits at its prompt.
session_dir b
tm new-session -d -s b -x 220 -y 60 "make -s -f $out/b/Makefile; sleep 600"
pane=b
wait_for '^Breakpoint 1, MemoryInitEntry' "the first stop of the second session"
pane=""
tm kill-session -t b
expect_nothing_left b "the terminal was closed"

# Session c: batch gdb, killed outright while the guest is stopped.
mkdir -p "$out/c"
ln -sf "$flash" "$out/c/flash.img"
cat >"$out/c/commands.gdb" <<GDB
pei-break MemoryInit
continue
set {unsigned short}0x7000 = 0xfeeb
set \$eip = 0x7000
shell touch $out/c/stopped
continue
GDB
DEBUG_OUT=$out/c DEBUG_TIMEOUT=120 "$root/scripts/debug-qemu" --batch "$out/c/commands.gdb" "$out/c/flash.img" \
  >"$out/c/gdb.txt" 2>&1 &
launcher=$!
for _ in $(seq 300); do [ -f "$out/c/stopped" ] && break; sleep 0.2; done
[ -f "$out/c/stopped" ] || fail "the batch session never stopped at the memory PEIM ($(cat "$out/c/gdb.txt"))"
sleep 0.5
gdb_pid=$(pgrep -f -- "-x $out/c/commands.gdb" | head -1)
[ -n "$gdb_pid" ] || fail "no gdb process for the batch session"
kill -9 "$gdb_pid"
wait "$launcher" 2>/dev/null
expect_nothing_left c "gdb was killed"
echo "scenario passed: gdb session (interrupts, Ctrl-D, closed terminal, killed gdb)"
