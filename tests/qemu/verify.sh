#!/usr/bin/env bash
# Verified boot: the boot volume is trusted, everything else runs only when it lies in a
# section signed with a trusted key (build/keys/).
#   reference     the signed reference image: policy enforce, every signature verifies
#   tampered      a byte of Stall's signed data changed: Stall is refused, named, the boot goes on
#   unsigned      Stall stored without a signature: refused
#   log_only      the log-only policy and a tampered Stall: it runs, and the log says so
#   dxe_recovery  a byte of the DXE volume changed: its DXE core is refused, the boot switches
#                 to recovery mode and hands off from the signed recovery image (RECOVERY)
#   dxe_recovery_failed  the same with a recovery image RECOVERY that is unsigned or signed
#                 with an untrusted key: the recovery fails
# usage: verify.sh FWIMAGE FLASH OUTDIR MODE [RECOVERY [WHY]]  (WHY: the recovery DXE core's refusal)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
fwimage=$1 flash=$2 out=$3 mode=$4 recovery=${5:-} why=${6:-}
mkdir -p "$out"
cp "$flash" "$out/flash.img"
stall=2CB4C576-C3DF-42A1-AA9B-6931327CD289 dxe_core=3B7D3A8E-6C41-4F0B-9E52-1D8A60C427F9

# Changes the first character of the UI section named NAME (it lies inside the signed data).
tamper_ui() {
  local at
  at=$("$fwimage" inspect "$out/flash.img" | sed -nE "s/^ *section @0x([0-9A-F]+) (\\[0x[0-9A-F]+\\] )?USER_INTERFACE .*: \"$1\"$/\1/p" | head -1)
  [ -n "$at" ] || { echo "verify.sh: no UI section \"$1\" in the image" >&2; exit 1; }
  printf 'X' | dd of="$out/flash.img" bs=1 seek=$((16#$at + 4)) conv=notrunc status=none
}

case $mode in
  tampered | log_only) tamper_ui Stall ;;
  dxe_recovery | dxe_recovery_failed) tamper_ui DxeStandIn ;;
esac
BOOT_QEMU_EXTRA=${recovery:+-fw_cfg name=opt/recovery.img,file=$recovery} boot_image "$out/flash.img" "$out/boot"
refused='^status: error major 0x03038181 .*: file'
case $mode in
  reference)
    expect_value $BOOT_COMPLETE "a complete boot"
    expect_order '^status: debug 0x03038180 .*: policy enforce, 1 trusted key' '^ImageLog: running' \
      "the policy is installed before any other PEIM runs"
    expect_log '^status: debug 0x03038180 .*: verified 3 signatures over [0-9]+ bytes' \
      "Stall, PostMemoryCheck and the DXE volume were verified, each once"
    expect_no_log "$refused" "nothing is refused"
    [ "$(grep -cE '^DXE: event PCR 7 EV_PLATFORM_CONFIG_FLAGS ' "$LOG")" -eq 2 ] ||
      fail "the policy and the trusted keys are not measured into PCR 7"
    expect_log '^board: verification: 3 signatures over [0-9]+ bytes: hashing [0-9]+ instructions \([0-9]+ per byte\), RSA [0-9]+ \([0-9]+ per signature\), key checks [0-9]+$' \
      "the boot summary gives the cost of verifying"
    expect_log '^Stall: running' "the signed Stall runs"
    expect_log '^PostMemoryCheck: running' "the signed PostMemoryCheck runs"
    expect_log '^DXE: hand-off verified$' "the hand-off checks pass" ;;
  tampered | unsigned)
    why='signature does not verify'
    [ "$mode" = unsigned ] && why='an image outside any signed section'
    expect_value $BOOT_COMPLETE "the boot goes on without the refused PEIM"
    expect_log "$refused $stall refused: $why" "Stall is refused, named, with the reason"
    [ "$(grep -cE "$refused $stall" "$LOG")" -eq 1 ] || fail "the refusal is not reported exactly once"
    expect_no_log '^Stall: running' "Stall never runs"
    expect_no_log '^PostMemoryCheck: running' "nor what waits for its PPI"
    expect_log '^DXE: hand-off verified$' "the hand-off checks pass" ;;
  log_only)
    expect_value $BOOT_COMPLETE "a complete boot"
    expect_log '^status: debug 0x03038180 .*: policy log-only' "the policy file says log-only"
    expect_log "^status: error minor 0x03038182 .*: file $stall runs unverified \(log-only policy\): signature does not verify" \
      "the log says the tampered PEIM runs unverified"
    expect_log '^Stall: running' "the tampered Stall runs" ;;
  dxe_recovery)
    expect_value $BOOT_COMPLETE "DXE starts from the recovery image"
    expect_log "$refused $dxe_core refused: signature does not verify" "the flash's DXE core is refused"
    expect_order "$refused $dxe_core" '^status: progress 0x03031004 ' "and the boot switches to recovery mode"
    expect_log '^RecoveryModule: recovery image loaded at ' "the recovery image is read"
    expect_log '^DXE: HOB 0x[0-9A-F]+ hand-off: version 0x0009, boot mode 0x20 \(recovery\)' "DXE sees a recovery boot"
    expect_log '^DXE: hand-off verified$' "the hand-off checks pass" ;;
  dxe_recovery_failed)
    expect_value 3 "the recovery failure's endless beep ends the run"
    expect_log "$refused $dxe_core refused: " "the flash's DXE core is refused"
    expect_log '^RecoveryModule: recovery image loaded at ' "the recovery image is read"
    expect_order '^RecoveryModule: recovery image loaded at ' "$refused $dxe_core refused: $why" \
      "the recovery image's DXE core is refused: $why"
    expect_log '^status: error major 0x0303800A ' "recovery failed"
    expect_no_log '^DXE: ' "no DXE core ran" ;;
  *) echo "verify.sh: unknown mode $mode" >&2; exit 2 ;;
esac
exit 0
