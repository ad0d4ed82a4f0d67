# Shared by the boot scenarios: boot an image under -icount and assert on what it left.
# Source it, then: boot_image FLASH OUTDIR; expect_value N; expect_log REGEX WHY; ...
# Every failed expectation prints the reason and the whole boot log, then exits 1.

BOARD_BOOT=${BOARD_BOOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../board/qemu" && pwd)/boot}
export BOOT_TIMEOUT=${BOOT_TIMEOUT:-60}
# The exit value of a boot that ran to its normal end: the DXE stand-in verified the
# hand-off (board_map.h).
BOOT_COMPLETE=16
# The exit value of the no-DXE-IPL report, the end of a boot that never installed memory
# (the DXE IPL comes with the post-memory list).
NO_DXE_IPL=1

fail() {
  echo "scenario FAILED: $*" >&2
  echo "---- boot log ($LOG) ----" >&2
  cat "$LOG" >&2
  printf 'POST codes: %s\n' "$(post_codes)" >&2
  exit 1
}

# Boots FLASH; sets VALUE (the isa-debug-exit value, 124 on timeout, 125 without one), LOG, POST.
boot_image() {
  OUT=$2
  LOG=$OUT/boot.log POST=$OUT/post.bin
  "$BOARD_BOOT" --raw "$1" "$OUT" >"$OUT.console" 2>&1
  VALUE=$?
}

post_codes() { od -An -v -tx1 "$POST" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

expect_value() {
  [ "$VALUE" -eq "$1" ] || fail "exit value $VALUE, expected $1 ($2)"
}
expect_log() { grep -qE -- "$1" "$LOG" || fail "no log line matches '$1' ($2)"; }
expect_no_log() { ! grep -qE -- "$1" "$LOG" || fail "a log line matches '$1' ($2)"; }

# The first line matching $1 comes before the first line matching $2.
expect_order() {
  local a b
  a=$(grep -nE -- "$1" "$LOG" | head -1 | cut -d: -f1)
  b=$(grep -nE -- "$2" "$LOG" | head -1 | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ] || fail "'$1' does not come before '$2' ($3)"
}

# The POST codes hold the given bytes in this order (others may come between).
expect_post() {
  local codes=" $(post_codes) " want
  for want in $1; do
    [[ $codes == *" $want "* ]] || fail "POST codes '$(post_codes)' lack $want in '$1' ($2)"
    codes=" ${codes#* $want }"
  done
}

# The instruction count printed at the end of the line matching $1.
instructions_at() { grep -E -- "$1" "$LOG" | head -1 | sed -n 's/.*@\([0-9]*\)$/\1/p'; }

# Overwrites the first 0x48 bytes of the volume NAME (its header) with 0xFF in the flash
# image IMG, the volume's place read from the image's map MAP.
blank_volume_header() {
  local offset
  offset=$(awk -v name="$3" '$1 == "volume" && $2 == name {print $4}' "$2")
  [ -n "$offset" ] || { echo "no volume $3 in $2" >&2; exit 1; }
  head -c 72 /dev/zero | tr '\0' '\377' | dd of="$1" bs=1 seek=$((offset)) conv=notrunc status=none
}
