#!/usr/bin/env bash
# The CMOS services on QEMU's RTC, as the CMOS probes and the DXE stand-in see them after
# memory. MODE is
#   first_boot  the board's store has no "MonotonicCounter": defaults loaded, sticky first-boot
#               and defaults bits, the record address in 0x42-0x45, the CMOS HOB's flags in
#               step; GetTime gives QEMU's -rtc base; QEMU's RAM count above 4 GiB (in the
#               managed range) is overwritten, while the memory PEIM still finds that RAM
#   counter     "MonotonicCounter" in the store: no defaults, QEMU's registers kept
#   rtc_lost    SEC raised the LPC bridge's RTC power status: register 0x0E bit 7, defaults
#   warm_reset  a reset within the run: CMOS survives, and the second boot's GetStatus shows
#               what the sticky bits gathered (the checksum the probe spoiled before it)
# Every mode also shows what QEMU's upper CMOS bank does: nothing (0x72/0x73 read 0xFF).
# usage: cmos.sh FLASH OUTDIR MODE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
mode=$3
probe=CmosProbe
case $mode in
  first_boot) export BOOT_QEMU_EXTRA="-m 3072 -rtc base=2024-03-15T12:34:56,clock=vm" ;;
  counter) export BOOT_QEMU_EXTRA="-m 3072" ;;
  warm_reset) export BOOT_REBOOT=1 probe=CmosResetProbe ;;
esac
boot_image "$1" "$2"
expect_value $BOOT_COMPLETE "the end of a complete boot"

# The last report of the probe (after the reset, when there is one).
report() { grep -E "^$probe: $1" "$LOG" | tail -1; }
expect_report() { [[ "$(report "$1")" =~ $2 ]] || fail "$probe: '$(report "$1")' does not match '$2' ($3)"; }

# Flags: INITIALIZED, PPI_INSTALLED, PERMANENT_MEMORY, FIRST_BOOT_DEFAULTS, BOOT_PROCESSOR,
# RECOVERY_DEFAULTS, BATTERY_GOOD (0x000F0049), and per mode FIRST_BOOT 0x10, RTC_POWER_LOST
# 0x1000, DEFAULTS_LOADED 0x4000.
case $mode in
  first_boot | warm_reset) flags=000F4059 summary=30 diag=00 ;;
  counter) flags=000F0049 summary=00 diag=00 ;;
  rtc_lost) flags=000F5059 summary=34 diag=80 ;;
esac
[ "$mode" = warm_reset ] && summary=38 diag=40  # the checksum spoiled before the reset
expect_report 'record at' "flags 0x$flags, CMOS HOB flags 0x$flags \\(the record's HOB\\)$" "flags, and the HOB in step"
expect_report 'GetStatus' "^$probe: GetStatus 0x00000000: register 0x0E 0x$diag, register 0x0D 0x80, summary 0x$summary$" \
  "diagnostic byte, battery bit and sticky summary"
record=$(report 'record at' | sed -nE 's/.*record at 0x([0-9A-F]{8}),.*/\1/p')
expect_report 'record address' "in CMOS 0x$record \\(status 0x00000000\\)$" "registers 0x42-0x45 hold the record's address after memory"
expect_log "^DXE: HOB 0x[0-9A-F]+ CMOS, 392 bytes: flags 0x$flags checksum 0x0000 registers 0x40-0x90" "the CMOS HOB reaches DXE"
expect_report 'upper bank' '0x80 read 0xFF, 0xFF after writing 0x5A$' "QEMU does not decode the upper bank"

case $mode in
  first_boot)
    expect_report 'GetTime' '2024-03-15 12:34:5[67] \(status 0x00000000\)$' "GetTime is QEMU's -rtc base"
    expect_report 'registers 0x5B' '0x000000 ' "first-boot defaults overwrote QEMU's RAM count above 4 GiB"
    expect_log '^MemoryInit: .*, 1073741824 bytes above 4 GiB' "the memory PEIM took the RAM map from fw_cfg"
    expect_log '^DXE: HOB 0x[0-9A-F]+ system memory 0x0000000100000000-0x0000000140000000' "RAM above 4 GiB described" ;;
  counter)
    expect_report 'registers 0x5B' '0x004000 ' "no defaults: QEMU's RAM count above 4 GiB is still there" ;;
  rtc_lost)
    expect_order '^SEC: RTC power status raised' '^CmosProbe: running' "SEC's variant raised the bit" ;;
  warm_reset)
    [ "$(grep -c '^SEC: 32-bit protected mode' "$LOG")" -eq 2 ] || fail "not exactly two boots in the run"
    expect_order "^$probe: marked CMOS, spoiled its checksum, resetting" "^$probe: boot after the warm reset" \
      "the mark survived the reset" ;;
  *) fail "unknown mode $mode" ;;
esac
echo "scenario passed: CMOS services, $mode"
