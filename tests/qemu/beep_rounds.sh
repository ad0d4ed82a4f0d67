#!/usr/bin/env bash
# A pattern that never ends, played for real: a PEIM reports the recovery-failed value as a
# major error once the Stall PPI exists; the board lets the beep listener run, and its Stall
# PPI logs what each wait finds the speaker (port 0x61) and the 8254's counter 2 doing, then
# ends the run after two full rounds with a post-mortem print of the error HOB.
# usage: beep_rounds.sh FLASH OUTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value 3 "the recovery-failed exit value"
expect_order '^Stall: running' '^PatternProbe: running at 0x0[0-9A-F]{7} \(memory\)' "the probe waits for the Stall PPI"
expect_log '^status: error major 0x0303800A .*\(endless beep\) @[0-9]+$' "the report"
expect_log '^board: the pattern never ends; the Stall PPI ends the run after 2 rounds$' "the board lets it play"
# Each round of the pattern: eight 900 Hz tones of 250 ms, 750 ms apart, then a 2 s gap;
# the speaker sounds during each tone, from counter 2 in square-wave mode (3).
want=""
for round in 1 2; do
  for tone in 1 2 3 4 5 6 7 8; do
    want+="$round $((2 * tone - 1)) 250000 on"$'\n'"$round $((2 * tone)) 750000 off"$'\n'
  done
  want+="$round 17 2000000 off"$'\n'
done
got=$(sed -nE 's/^Stall: round ([0-9]+) wait ([0-9]+): ([0-9]+) us, speaker (on|off), PIT counter 2 mode 3, low then high byte @[0-9]+$/\1 \2 \3 \4/p' "$LOG")
[ "$got"$'\n' = "$want" ] || fail "the waits of two rounds are not the pattern's: $(echo "$got" | tr '\n' ';')"
[ "$(grep -c '^Stall: round ' "$LOG")" -eq 34 ] || fail "not 34 waits"
expect_order '^Stall: round 2 wait 17: ' '^board: the pattern of 0x0303800A played 2 full rounds$' "the run ends after the second round"
expect_log '^board: error HOB: type 0x80000002, value 0x0303800A$' "the report's error HOB, printed post mortem"
expect_no_log '^PatternProbe: the report returned' "the report never returns"
expect_log '^board: end of the run, exit value 0x03$' "the Stall PPI ended the run"
echo "scenario passed: two rounds of the recovery-failed pattern"
