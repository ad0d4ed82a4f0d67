#!/usr/bin/env bash
# Recovery boots: the main volume's header is blanked, so the pre-memory pass switches the
# boot to recovery mode; the recovery module then reads a recovery image over fw_cfg.
#   image       the board's recovery image: DXE starts from the image's volumes, every FV
#               HOB of the flash hidden
#   no_image    no image given: the recovery failure report and its endless beep end the run
#   no_layout   an image without a layout file: the same end
#   short       an image of 8 MiB, refused by the recovery module: the same end
# usage: recovery.sh FLASH RECOVERY_IMAGE OUTDIR MODE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
flash=$1 image=$2 out=$3 mode=$4
mkdir -p "$out"
cp "$flash" "$out/flash.img"
blank_volume_header "$out/flash.img" "${flash%.img}.map" FVMAIN
case $mode in
  image) given=$image ;;
  no_image) given= ;;
  no_layout)
    given=$out/recovery.img
    cp "$image" "$given"
    # The layout file's place in the image, from the map of the flash it is a copy of.
    layout=$(awk '$1 == "file" && $3 == "FLASH_LAYOUT_FILE_GUID" {print $2}' "${image%.img}.map" 2>/dev/null)
    [ -n "$layout" ] || layout=$(awk '$1 == "file" && $3 == "FLASH_LAYOUT_FILE_GUID" {print $2}' "$(dirname "$image")/flash.map")
    [ -n "$layout" ] || { echo "no layout file in the map" >&2; exit 1; }
    head -c 16 /dev/zero | dd of="$given" bs=1 seek=$((layout - 0xFF000000)) conv=notrunc status=none ;;
  short)
    given=$out/recovery.img
    head -c $((8 << 20)) "$image" >"$given" ;;
  *) echo "recovery.sh: unknown mode $mode" >&2; exit 2 ;;
esac
BOOT_QEMU_EXTRA=${given:+-fw_cfg name=opt/recovery.img,file=$given} boot_image "$out/flash.img" "$out/boot"
[ "$(grep -cE '^status: progress 0x03031004 ' "$LOG")" -eq 1 ] || fail "the switch to recovery mode is not reported exactly once"
expect_log '^RecoveryModule: running at 0x0[0-9A-F]{7} \(memory\)' "the recovery module runs after memory"
expect_order '^status: debug 0x03020000 PEI core: volume 0xFF600000\+0x[0-9A-F]{8} of the flash layout table not published: 0x8000000A \(EFI_VOLUME_CORRUPTED\)' \
  '^status: progress 0x03031004 ' "the switch to recovery mode says which volume failed and why"
# The boot script without --raw judges the run by its exit value alone and says what it expected.
manual() {
  BOOT_QEMU_EXTRA=${given:+-fw_cfg name=opt/recovery.img,file=$given} "$BOARD_BOOT" "$out/flash.img" "$out/manual" \
    >"$out/manual.txt" 2>&1
}
case $mode in
  image)
    expect_value $BOOT_COMPLETE "DXE starts from the recovery image"
    loaded=$(sed -nE 's/^RecoveryModule: recovery image loaded at 0x([0-9A-F]{8})$/\1/p' "$LOG")
    [ -n "$loaded" ] || fail "the recovery module did not load the image"
    main=$(printf '%08X' $((16#$loaded + 0x600000)))
    expect_log '^DXE: HOB 0x[0-9A-F]+ hand-off: version 0x0009, boot mode 0x20 \(recovery\)' "DXE sees a recovery boot"
    expect_no_log '^DXE: HOB 0x[0-9A-F]+ firmware volume (\(FV2\) )?0xFF' "no FV HOB of the flash is visible"
    expect_log '^DXE: HOB 0x[0-9A-F]+ unused, length 24$' "the flash's FV HOBs are there, hidden"
    expect_log "^DXE: HOB 0x[0-9A-F]+ firmware volume 0x$main-" "the image's main volume, published in the image"
    expect_log '^DXE: HOB 0x[0-9A-F]+ firmware volume \(FV2\) 0x0[0-9A-F]{7}-0x0[0-9A-F]{7}, volume 9C4E1A7B-' \
      "the image's DXE volume, expanded"
    expect_log "^DXE: HOB 0x[0-9A-F]+ flash layout, 72 bytes: 0xFF600000\\+0x00008000 flags 0x10A; " "the image's table"
    expect_log '^ImageLog: DxeStandIn loaded into memory at 0x0[0-9A-F]{7}, 0x[0-9A-F]{8} bytes \(from its file at 0x0[0-9A-F]{7}\)' \
      "the DXE core comes from the image"
    expect_log '^DXE: hand-off verified$' "the hand-off checks pass"
    manual || fail "the boot script failed a recovery boot that verified the hand-off: $(tail -5 "$out/manual.txt")"
    grep -q '^boot: passed: exit value 0x10' "$out/manual.txt" || fail "the boot script does not say the recovery boot passed" ;;
  *)
    expect_value 3 "the recovery failure's endless beep ends the run"
    expect_log '^status: error major 0x0303800A ' "recovery failed"
    expect_no_log '^DXE: ' "no DXE core ran"
    case $mode in
      no_image)
        expect_log '^RecoveryModule: no recovery image in fw_cfg' "the module found nothing"
        expect_log '^status: debug 0x03020000 PEI core: recovery: no recovery image from the recovery module: 0x8[0-9A-F]{7} \(EFI_[A-Z_]+\)' \
          "the failure says the module found no image"
        ! manual || fail "the boot script passed a failed recovery"
        grep -q '^boot: FAILED: expected exit value 0x10 (the DXE stand-in verified the hand-off), got 0x03' "$out/manual.txt" ||
          fail "the boot script does not say what it expected: $(tail -3 "$out/manual.txt")"
        grep -q '^run: exit value 0x03: ' "$out/manual.txt" || fail "the exit value is not decoded" ;;
      no_layout)
        expect_log '^RecoveryModule: recovery image loaded at ' "the image itself was read"
        expect_log "^status: debug 0x03020000 PEI core: recovery: the recovery image's volumes not published \(it needs the flash layout file" \
          "the failure says the image lacks its layout" ;;
      short) expect_log '^RecoveryModule: the recovery image is not 16 MiB but 0x00800000$' "the short image is refused" ;;
    esac ;;
esac
echo "scenario passed: recovery ($mode)"
