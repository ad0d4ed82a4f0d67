#!/usr/bin/env bash
# The board's log gives a meaning for every value of both checkpoint maps and for every code
# the system reports itself: each map entry, and each SC_ value the sources define, has a
# line of its type in the board's meaning table.
# usage: meanings.sh REPO
set -uo pipefail
repo=$1
maps=$repo/platform/checkpoint.cpp table=$repo/board/qemu/meanings/status_meaning.cpp
defines=$(cat "$repo/include/pi/status_code.h" "$repo/core/dispatcher.h" "$repo/core/end_of_pei.h" \
  "$repo/board/qemu/board_ids.h")

# "P 0x..." / "E 0x..." for every entry of the table, names resolved through the #defines.
known=$(sed -nE 's/^ *\{([PE]), *([A-Za-z0-9_]+), *".*/\1 \2/p' "$table" | while read -r type value; do
  if [[ $value != 0x* ]]; then
    value=$(sed -nE "s/^#define $value (0x[0-9A-Fa-f]+)u?.*/\\1/p" <<<"$defines")
  fi
  echo "$type $((value))"
done)

missing=0
need() {
  grep -qx "$1 $(($2))" <<<"$known" || { echo "no $1 meaning for $2 ($3)"; missing=1; }
}
# The maps: entries between "<Map>[] = {" and "};", "{0x..., 0x..}" pairs, the 0 terminator left out.
for map in Progress:P Error:E; do
  entries=$(sed -n "/${map%:*}CheckpointMap\\[\\] = {/,/};/p" "$maps" | grep -oE '\{0x[0-9A-Fa-f]+,' | tr -d '{,')
  [ -n "$entries" ] || { echo "no entries read from ${map%:*}CheckpointMap"; exit 1; }
  for v in $entries; do need "${map#*:}" "$v" "${map%:*}CheckpointMap"; done
done
# The system's own codes and their types: error codes unless the core reports them as progress.
while read -r name value; do
  case $name in
    SC_DXE_IPL_ENTERED|SC_HANDOFF_TO_DXE|SC_RECOVERY_MODE) need P "$value" "$name" ;;
    *) need E "$value" "$name" ;;
  esac
done < <(sed -nE 's/^#define (SC_[A-Z0-9_]+) (0x[0-9A-Fa-f]+)u.*/\1 \2/p' <<<"$defines")
[ $missing -eq 0 ] || exit 1
echo "every mapped and system value has a meaning"
