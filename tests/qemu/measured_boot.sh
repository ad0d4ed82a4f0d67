#!/usr/bin/env bash
# Measured boot against swtpm: the DXE stand-in's replay of PEI's event log equals every PCR
# it reads, and PCR 0 equals what `fwimage measure` predicts from the image alone.
#   reference  the board's image, SHA-256 bank: the boot volume measured first, each volume
#              once, eventlog.bin readable by tpm2_eventlog (when installed), prediction == TPM
#   banks      SHA-1 + SHA-256 + SHA-384 active: every bank extended and replayed
#   no_tpm     no TPM: a status code, the boot goes on unmeasured
#   tampered   one byte of FVMAIN changed: the boot runs, PCR 0 differs from the golden value
#              and the log shows which volume
#   recovery   a recovery boot (FVMAIN's header blanked, the recovery image over fw_cfg): the
#              image's volumes measured, PCR 0 differs from a normal boot's
#   s3         a suspend and wake: Startup(STATE) on the resume, nothing measured
# usage: measured_boot.sh FLASH OUTDIR FWIMAGE MODE [RECOVERY_IMAGE]
set -uo pipefail
. "$(dirname "$0")/lib.sh"
flash=$1 out=$2 fwimage=$3 mode=$4 recovery=${5:-}
mkdir -p "$out"

# PCR 0 of BANK as the DXE stand-in read it from the TPM.
tpm_pcr0() { sed -nE "s/^DXE: PCR 0 $1 ([0-9a-f]+): replay equal$/\1/p" "$LOG"; }
# PCR 0 of BANK that fwimage predicts for IMAGE.
predicted_pcr0() { "$fwimage" measure "$2" --banks "$1" | sed -nE "s/^PCR 0 $1 ([0-9a-f]+)$/\1/p"; }

expect_replay() {
  expect_log '^DXE: measured boot: replay of [0-9]+ log records equals every PCR read$' "replay equals the PCRs"
  expect_no_log 'replay DIFFERS' "no PCR differs from the replay"
}

measured_volumes() { grep -cE '^status: debug 0x03038100 .*: measure: PCR 0 volume ' "$LOG"; }

case $mode in
  reference)
    boot_image "$flash" "$out"
    expect_value $BOOT_COMPLETE "the end of a complete boot"
    expect_replay
    expect_order 'measure: PCR 0 volume Fv\(A4C50C7F-' '^ImageLog: running' "the boot volume is measured before the PEIMs after it run"
    expect_order 'measure: PCR 0 volume Fv\(045B4447-' '^Stall: running' "FVMAIN is measured before a PEIM of it runs"
    expect_order 'measure: PCR 0 volume Fv\(9C4E1A7B-' '^ImageLog: DxeStandIn loaded' "the DXE volume is measured before the DXE core loads"
    [ "$(measured_volumes)" -eq 3 ] || fail "$(measured_volumes) volumes measured, the reference boot has 3"
    dups=$(grep -oE 'measure: PCR 0 volume [^ ]+ 0x[0-9A-F]+\+0x[0-9A-F]+' "$LOG" | sort | uniq -d)
    [ -z "$dups" ] || fail "a volume was measured twice: $dups"
    expect_log '^DXE: event PCR 0 EV_S_CRTM_VERSION "PEI-Q35 1.0" sha256 [0-9a-f]{64}$' "the CRTM version event"
    expect_log '^DXE: event PCR 0 EV_EFI_PLATFORM_FIRMWARE_BLOB2 Fv\(045B4447-0DFC-4A3F-99A4-05943F987EDC\) FVMAIN 0xFF600000\+0x00008000 sha256 [0-9a-f]{64}$' \
      "FVMAIN's event, decoded"
    expect_log '^DXE: event PCR 1 EV_PLATFORM_CONFIG_FLAGS 0x00000000 ' "the boot mode in PCR 1"
    expect_log '^DXE: event PCR 1 EV_EFI_VARIABLE_DRIVER_CONFIG MemoryTypeInformation ' "the variable PEI acted on"
    got=$(tpm_pcr0 sha256) want=$(predicted_pcr0 sha256 "$flash")
    [ -n "$got" ] && [ "$got" = "$want" ] || fail "PCR 0 is '$got', fwimage measure predicts '$want'"
    [ -s "$out/eventlog.bin" ] || fail "no event log in $out/eventlog.bin"
    if command -v tpm2_eventlog >/dev/null; then
      tpm2_eventlog "$out/eventlog.bin" >"$out/eventlog.yaml" 2>&1 || fail "tpm2_eventlog cannot read eventlog.bin: $(tail -3 "$out/eventlog.yaml")"
      grep -qiE "^ *0 *: *0x$got$" "$out/eventlog.yaml" || fail "tpm2_eventlog's PCR 0 is not the TPM's $got"
    fi ;;
  banks)
    BOOT_TPM_BANKS=sha1,sha256,sha384 boot_image "$flash" "$out"
    expect_value $BOOT_COMPLETE "the end of a complete boot"
    expect_replay
    for bank in sha1 sha256 sha384; do
      expect_log "^DXE: PCR 7 $bank " "the $bank bank is read"
      got=$(tpm_pcr0 $bank) want=$(predicted_pcr0 $bank "$flash")
      [ -n "$got" ] && [ "$got" = "$want" ] || fail "$bank PCR 0 is '$got', fwimage measure predicts '$want'"
    done
    expect_log '^DXE: event PCR 0 EV_S_CRTM_VERSION .* sha1 [0-9a-f]{40} sha256 [0-9a-f]{64} sha384 [0-9a-f]{96}$' "three digests per event"
    expect_no_log 'DXE: PCR [0-9]+ sha512 ' "the inactive bank is left alone" ;;
  no_tpm)
    BOOT_TPM=0 boot_image "$flash" "$out"
    expect_value $BOOT_COMPLETE "the boot goes on without a TPM"
    expect_log '^status: error minor 0x03038102 .*no TPM \(no-tpm\); the boot goes on unmeasured' "the missing TPM is reported"
    expect_log '^DXE: measured boot: no TPM in use, the boot was not measured$' "the status HOB says so"
    [ "$(measured_volumes)" -eq 0 ] || fail "volumes were measured without a TPM" ;;
  tampered)
    cp "$flash" "$out/flash.img"
    # The last byte of FVMAIN's free space: no check of the core looks there.
    main=$(awk '$1 == "volume" && $2 == "FVMAIN" {print $4, $8}' "${flash%.img}.map")
    read -r offset size <<<"$main"
    [ -n "$offset" ] || fail "no FVMAIN in the map"
    printf '\x5a' | dd of="$out/flash.img" bs=1 seek=$((offset + size - 1)) conv=notrunc status=none
    boot_image "$out/flash.img" "$out/boot"
    expect_value $BOOT_COMPLETE "the boot still runs"
    expect_replay
    golden=$(predicted_pcr0 sha256 "$flash") got=$(tpm_pcr0 sha256)
    [ -n "$got" ] && [ "$got" != "$golden" ] || fail "PCR 0 ($got) equals the golden value"
    [ "$got" = "$(predicted_pcr0 sha256 "$out/flash.img")" ] || fail "PCR 0 is not what the changed image predicts"
    # The event that differs from the golden log names the volume.

    got_main=$(sed -nE 's/^DXE: event PCR 0 EV_EFI_PLATFORM_FIRMWARE_BLOB2 Fv\(045B4447-[^ ]+ FVMAIN 0xFF600000\+0x[0-9A-F]+ sha256 ([0-9a-f]+)$/\1/p' "$LOG")
    want_main=$("$fwimage" measure "$flash" --banks sha256 | sed -nE 's/^event [0-9]+ PCR 0 EV_EFI_PLATFORM_FIRMWARE_BLOB2 Fv\(045B4447-[^ ]+ 0xFF600000\+0x[0-9A-F]+ sha256 ([0-9a-f]+)$/\1/p')
    [ -n "$got_main" ] && [ "$got_main" != "$want_main" ] || fail "the log does not show FVMAIN's digest changed"
    got_boot=$(sed -nE 's/^DXE: event PCR 0 EV_EFI_PLATFORM_FIRMWARE_BLOB2 Fv\(A4C50C7F-[^ ]+ FVBOOT [^ ]+ sha256 ([0-9a-f]+)$/\1/p' "$LOG")
    want_boot=$("$fwimage" measure "$flash" --banks sha256 | sed -nE 's/^event [0-9]+ PCR 0 EV_EFI_PLATFORM_FIRMWARE_BLOB2 Fv\(A4C50C7F-[^ ]+ [^ ]+ sha256 ([0-9a-f]+)$/\1/p')
    [ "$got_boot" = "$want_boot" ] || fail "the boot volume's digest changed too" ;;
  recovery)
    cp "$flash" "$out/flash.img"
    blank_volume_header "$out/flash.img" "${flash%.img}.map" FVMAIN
    BOOT_QEMU_EXTRA="-fw_cfg name=opt/recovery.img,file=$recovery" boot_image "$out/flash.img" "$out/boot"
    expect_value $BOOT_COMPLETE "DXE starts from the recovery image"
    expect_replay
    loaded=$(sed -nE 's/^RecoveryModule: recovery image loaded at 0x([0-9A-F]{8})$/\1/p' "$LOG")
    [ -n "$loaded" ] || fail "the recovery module did not load the image"
    main=$(printf '%08X' $((16#$loaded + 0x600000)))
    expect_log "measure: PCR 0 volume Fv\\(045B4447-[^ ]+ 0x$main\\+" "the image's main volume is measured"
    expect_log 'measure: PCR 0 volume Fv\(9C4E1A7B-' "the image's DXE volume is measured"
    got=$(tpm_pcr0 sha256) normal=$(predicted_pcr0 sha256 "$flash")
    [ -n "$got" ] && [ "$got" != "$normal" ] || fail "PCR 0 ($got) equals a normal boot's" ;;
  s3)
    BOOT_S3_CYCLES=1 boot_image "$flash" "$out"
    expect_value 18 "the resume ends the run, memory intact (0x12)"
    expect_log '^DXE: resumed from S3' "the stand-in resumed"
    expect_log '^DXE: TPM2_Shutdown\(STATE\) before the suspend: success$' "the TPM state is saved before the suspend"
    expect_order '^DXE: suspending to RAM' '^status: progress 0x03038106 .*TPM resumed with Startup\(STATE\); nothing measured' \
      "the resume starts the TPM with Startup(STATE)"
    after=$(sed -n '/^DXE: suspending to RAM/,$p' "$LOG")
    ! grep -qE 'measure: PCR|0x03038101' <<<"$after" || fail "something was measured on the resume" ;;
  *) echo "measured_boot.sh: unknown mode $mode" >&2; exit 2 ;;
esac
echo "scenario passed: measured boot ($mode)"
