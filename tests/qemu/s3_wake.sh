#!/usr/bin/env bash
# S3 for real: the DXE stand-in suspends q35 to RAM, the boot script wakes it over QMP, and the
# wake runs through SEC and PEI as an S3 resume into the stand-in's waking vector.
#   one      one cycle: the resume's PEI runs only in the region the first boot kept for it,
#            with the S3 status codes, without DXE IPL search or End of PEI, with working CMOS
#            and variable services; the stand-in finds its memory intact (exit value 0x12)
#   two      two cycles in one run
#   damaged  the stand-in damages its wake record before suspending: the board falls back to a
#            normal boot (error 0x03031005), which verifies the hand-off and suspends no more
#   no_region  the stand-in damages the board's memory record instead: the same fallback with
#            error 0x00051007 (memory: S3 resume failure)
#   no_tpm   one cycle on a machine without a TPM
# With a TPM (the boot script's default) the stand-in saves its state before each suspend
# (TPM2_Shutdown(STATE)) and the resume starts it with Startup(STATE) and measures nothing.
# usage: s3_wake.sh FLASH OUTDIR MODE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
mode=$3
export BOOT_S3_CYCLES=1
case $mode in
  two) export BOOT_S3_CYCLES=2 ;;
  damaged) export BOOT_S3_DAMAGE=1 ;;
  no_region) export BOOT_S3_DAMAGE=memory ;;
  no_tpm) export BOOT_TPM=0 ;;
esac
tpm=${BOOT_TPM:-1}
boot_image "$1" "$2"

# The log from the Nth boot (1: the first) up to the next one.
boot_part() { awk -v n="$1" '/^SEC: 32-bit protected mode/ { b++ } b == n' "$LOG"; }
part_has() { grep -qE -- "$2" <<<"$(boot_part "$1")" || fail "boot $1 has no line matching '$2' ($3)"; }
part_lacks() { ! grep -qE -- "$2" <<<"$(boot_part "$1")" || fail "boot $1 has a line matching '$2' ($3)"; }

region=$(sed -nE 's/^MemoryInit: kept for PEI on an S3 resume \(reserved\): 0x([0-9A-F]+) \+ 0x([0-9A-F]+)$/\1 \2/p' "$LOG" | head -1)
read -r region_base region_size <<<"$region"
[ -n "${region_size:-}" ] || fail "the first boot kept no region for an S3 resume"
part_has 1 '^BootMode: PM1 status 0x[0-7][0-9A-F]{3}, CMOS 0x0F 0x00: normal boot$' "a cold start shows no wake"
part_has 1 "^DXE: HOB 0x[0-9A-F]+ allocation 0x$region_base-0x[0-9A-F]+ EfiReservedMemoryType" "DXE sees the region reserved"
part_has 1 '^DXE: HOB 0x[0-9A-F]+ allocation 0x00080000-0x00090000 EfiReservedMemoryType' "and temporary RAM"
part_has 1 '^DXE: hand-off verified$' "the first boot is a complete boot"
part_has 1 '^DXE: suspending to RAM, cycle 1 of ' "the stand-in suspends"

# A boot that resumes: PEI in the region only, the S3 codes, no DXE core, back at the vector.
check_resume() {
  local n=$1 vector
  vector=$(boot_part $((n - 1)) | sed -nE 's/^DXE: suspending to RAM, .* waking vector (0x[0-9A-F]+)$/\1/p')
  [ -n "$vector" ] || fail "boot $((n - 1)) names no waking vector"
  part_has $n '^BootMode: PM1 status 0x[89A-F][0-9A-F]{3}, CMOS 0x0F 0xFE: S3 resume \(memory record valid, wake record valid\)$' \
    "WAK_STS and CMOS 0x0F say S3, both records sound"
  part_has $n '^status: progress 0x03031007 PEI module: S3 resume started' "the S3 start is reported"
  if [ "$tpm" = 1 ]; then
    part_has $((n - 1)) '^DXE: TPM2_Shutdown\(STATE\) before the suspend: success$' "the TPM state is saved"
    part_has $n '^status: progress 0x03038106 measured boot: TPM resumed on S3: TPM resumed with Startup\(STATE\); nothing measured' \
      "the TPM resumes with SU_STATE"
    part_lacks $n 'measure: PCR' "nothing is measured on the resume"
    part_lacks $n 'Startup\(CLEAR\)|TPM started' "no fresh start"
  else
    part_has $n '^status: error minor 0x03038102 measured boot: no TPM' "no TPM on this machine"
  fi
  part_has $n "^MemoryInit: S3 resume: permanent memory is the region kept for it, 0x$region_base \\+ 0x$region_size\$" \
    "InstallPeiMemory gets the region only"
  local addr
  for addr in $(boot_part $n | sed -nE 's/^[A-Za-z]+: running at 0x([0-9A-F]+) \(memory\)$/\1/p'); do
    [ $((16#$addr)) -ge $((16#$region_base)) ] && [ $((16#$addr)) -lt $((16#$region_base + 16#$region_size)) ] ||
      fail "boot $n ran a PEIM at 0x$addr, outside the region 0x$region_base + 0x$region_size"
  done
  part_has $n '^VariableProbe: lookup "PlatformLang": status 0x00000000 5 bytes: 65 6E 2D 55 53$' "variables read on the resume"
  part_has $n '^CmosProbe: GetStatus 0x00000000: ' "the CMOS services answer on the resume"
  part_has $n '^CmosProbe: GetTime [0-9-]+ [0-9:]+ \(status 0x00000000\)' "and read the RTC"
  part_has $n '^PostMemoryCheck: .*: the core runs in place from flash, as on every S3 resume$' "the core in place"
  part_has $n '^status: progress 0x03021001 DXE IPL entered' "the DXE IPL runs"
  part_lacks $n '^ImageLog: DxeStandIn' "no DXE core is loaded"
  part_lacks $n '^status: progress 0x03041000' "no hand-off to DXE"
  part_lacks $n '0x03021000' "no DXE core search"
  part_lacks $n 'at End of PEI' "no End of PEI"
  ! boot_part $n | grep -E '^status: error' | grep -qv ' 0x03038102 ' || fail "boot $n reports an error (other than no TPM)"
  part_has $n "^S3Resume: jumping to the waking vector $vector @[0-9]+\$" "the PPI jumps to the recorded vector"
  part_has $n '^status: progress 0x03031006 PEI module: jump to the OS waking vector' "the OS wake is reported"
  part_has $n '^DXE: back at the waking vector, in long mode again$' "the waking code ran"
  part_has $n '^board: [0-9]+ guest instructions from reset to the waking vector$' "the resume's cost"
  part_has $n "^DXE: resumed from S3, memory intact \\(resume $((n - 1)) of $BOOT_S3_CYCLES\\)\$" "memory intact"
}

case $mode in
  one | two | no_tpm)
    expect_value 18 "the stand-in's last resume, memory intact (0x12)"
    check_resume 2
    [ "$mode" != two ] || { part_has 2 '^DXE: suspending to RAM, cycle 2 of 2' "a second suspend"; check_resume 3; }
    [ "$(grep -c '^SEC: 32-bit protected mode' "$LOG")" -eq $((BOOT_S3_CYCLES + 1)) ] || fail "not $BOOT_S3_CYCLES wakes"
    grep -E '^board: [0-9]+ guest instructions from reset to the waking vector$' "$LOG" ;;
  damaged | no_region)
    if [ "$mode" = damaged ]; then
      what="wake record's checksum" named='no sound wake record \(memory record valid, wake record bad checksum\)'
      value=0x03031005 meaning='PEI module: S3 resume failed'
    else
      what="board's memory record" named='no sound memory record \(memory record bad checksum, wake record valid\)'
      value=0x00051007 meaning='memory: S3 resume failure'
    fi
    expect_value $BOOT_COMPLETE "the fallback boot verifies the hand-off"
    part_has 1 "^DXE: damaging the $what before this suspend\$" "the record is damaged"
    part_has 2 "^BootMode: PM1 status 0x[89A-F][0-9A-F]{3}, CMOS 0x0F 0xFE: a wake from S3, but $named: normal boot\$" \
      "the damaged record is named"
    part_has 2 "^status: error minor $value $meaning" "the fallback's status code"
    part_lacks 2 '0x03031007' "no S3 start"
    part_has 2 '^MemoryInit: kept for PEI on an S3 resume' "MemoryInit makes a normal boot"
    part_has 2 "^DXE: HOB 0x[0-9A-F]+ S3 fallback, 16 bytes: status $value" "the fallback HOB reaches DXE"
    part_has 2 "^DXE: this boot follows a wake the board did not resume \\(status $value\\): no further suspend\$" \
      "the stand-in knows"
    part_has 2 '^DXE: hand-off verified$' "the fallback boot is complete"
    expect_no_log '^DXE: (resumed|back at)' "nothing resumed" ;;
esac
echo "scenario passed: S3 $mode"
