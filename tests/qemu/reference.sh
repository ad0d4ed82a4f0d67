#!/usr/bin/env bash
# The reference boot: SEC, the pre-memory PEIMs in place, InstallPeiMemory, migration, the
# post-memory PEIMs from the core's copy in memory, the DXE IPL, and the DXE stand-in that
# verifies the hand-off in long mode.
# usage: reference.sh FLASH OUTDIR [compressed-stall]
#   compressed-stall: the image has the Stall PEIM in a compression section; check it was expanded.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value $BOOT_COMPLETE "the end of a complete boot"
expect_log '^Reset: running at 0xFF[0-9A-F]{6} \(flash, in place\)' "Reset runs in place"
expect_log '^MemoryInit: running at 0xFF[0-9A-F]{6} \(flash, in place\)' "MemoryInit runs in place"
expect_order '^ImageLog: running' '^Reset: running' "the a priori file orders ImageLog, Reset"
expect_order '^Reset: running' '^MemoryInit: running' "a priori PEIMs run before the others"
expect_log '^MemoryInit: InstallPeiMemory returned 0x00000000' "memory installed"
# Migration in the log: the core reloads its own file into memory after InstallPeiMemory and
# before the first PEIM that runs after it, and the services PostMemoryCheck sees lie in that copy.
core_line='^ImageLog: core reloaded into memory at 0x0[0-9A-F]{7}, 0x[0-9A-F]{8} bytes \(from its file at 0x[0-9A-F]{8}\) @[0-9]+$'
expect_order '^MemoryInit: InstallPeiMemory returned' "$core_line" "the core reloads itself after InstallPeiMemory"
expect_order "$core_line" '^ImageLog: Stall loaded into memory' "and before the first post-memory PEIM loads"
expect_order "$core_line" '^Stall: running' "and before the first post-memory PEIM runs"
[ "$(grep -cE '^ImageLog: core ' "$LOG")" -eq 1 ] || fail "the core was not loaded exactly once"
core_file=$(awk '$4 == "PEI_CORE" {print $2}' "${1%.img}.map")
copy=$(grep -E "$core_line" "$LOG" | sed -E 's/.* at 0x([0-9A-F]+), 0x([0-9A-F]+) bytes .* at 0x([0-9A-F]+)\) @[0-9]+$/\1 \2 \3/')
read -r copy_base copy_size copy_file <<<"$copy"
[ -n "$core_file" ] && [ $((16#$copy_file)) -eq $((core_file)) ] ||
  fail "the core was reloaded from 0x$copy_file, its file lies at $core_file"
install_ppi=$(grep -E '^PostMemoryCheck: services table' "$LOG" | sed -nE 's/.*InstallPpi 0x([0-9A-F]+),.*/\1/p')
[ -n "$install_ppi" ] && [ $((16#$install_ppi)) -ge $((16#$copy_base)) ] &&
  [ $((16#$install_ppi)) -lt $((16#$copy_base + 16#$copy_size)) ] ||
  fail "InstallPpi (0x$install_ppi) does not lie in the core's copy at 0x$copy_base + 0x$copy_size"
expect_log '^Stall: running at 0x0[0-9A-F]{7} \(memory\)' "Stall loaded into memory from the second volume"
if [ "${3:-}" = compressed-stall ]; then
  # Stall's image lies in a compression section: its file is smaller than the image loaded
  # from it, which only the decoder in the guest can have produced.
  stall_file=$(awk '$3 == "Stall" {print $5}' "${1%.img}.map")
  stall_image=$(sed -nE 's/^ImageLog: Stall loaded into memory at 0x[0-9A-F]+, 0x([0-9A-F]+) bytes .*/\1/p' "$LOG")
  [ -n "$stall_file" ] && [ -n "$stall_image" ] && [ $((16#$stall_image)) -gt $((stall_file)) ] ||
    fail "Stall's image (0x$stall_image bytes) is not larger than its file ($stall_file bytes): not decompressed"
fi
expect_log '^PostMemoryCheck: LastLoadedImagePpi .*: this PEIM, loaded into memory' "LastLoadedImagePpi names the PEIM's memory copy"
expect_log '^PostMemoryCheck: IDT .*: moved to permanent memory' "IDT, anchor and stack moved"
expect_log '^PostMemoryCheck: services table .*: the core runs from its copy in memory' "services in the core's copy"
# PostMemoryCheck lies before Stall in its volume but needs the Stall PPI: a second pass.
expect_order '^Stall: running' '^PostMemoryCheck: running' "PostMemoryCheck waits for Stall"
expect_log '^status: progress 0x03038000 .*\[post 0xE0\]' "the post-memory check passed"
expect_no_log '^status: .* 0x030F8002' "memory was installed"
# The core says where it migrates and how dispatch ended; load, migration and report lines
# carry their instruction stamps.
expect_order '^MemoryInit: InstallPeiMemory returned' \
  '^status: debug 0x03020000 PEI core: migrating into permanent memory at 0x0[0-9A-F]{7}, stack [0-9]+ bytes @[0-9]+$' \
  "the migration is announced after InstallPeiMemory"
expect_log '^status: debug 0x03020000 PEI core: dispatch ended after [0-9]+ passes? @[0-9]+$' "the dispatch end"
# All but the recovery module, which waits for a recovery boot.
recovery_module=7A3C9E14-52B8-4F06-A1D7-C84E2B9F6031
[ "$(grep -E '^status: debug .* never dispatched' "$LOG" | grep -vc "$recovery_module")" -eq 0 ] ||
  fail "a PEIM of the reference image other than the recovery module was never dispatched"
expect_log "^status: debug .* PEIM $recovery_module \(RecoveryModule\) never dispatched: its dependency expression is not satisfied, no PPI [0-9A-F-]{36} \(gEfiPeiBootInRecoveryModePpiGuid\)" \
  "the recovery module waits for a recovery boot, the PPI it lacks named"
expect_log '^status: debug 0x03020000 PEI core: loading file [0-9A-F-]{36} \(ImageLog\) @[0-9]+$' \
  "the core's lines name the files they load"
grep -qE 'loading file [0-9A-F-]{36} \(MemoryInit\)' "$OUT/serial.log" || fail "the serial log does not name the files"
expect_log '^DXE: HOB 0x[0-9A-F]+ system memory 0x00100000-0x[0-9A-F]{8}, attributes 0x00003C07 \(present, initialized, tested, uncacheable, write-combining, write-through, write-back\)' \
  "the stand-in decodes resource attributes"
expect_log '^DXE: HOB 0x[0-9A-F]+ memory pool, [0-9]+ bytes: a PPI descriptor(, its GUID at 0x[0-9A-F]{8}| for [0-9A-F-]{36}), length' \
  "the stand-in says what a pool holds where it can"
grep -q '^run: POST 0x10 PEI core: entry point$' "$OUT.console" || fail "the end of the run does not decode the POST codes"
grep -q '^run: exit value 0x10: the DXE stand-in found the hand-off' "$OUT.console" || fail "the exit value is not decoded"
expect_log '^board: PEIM entry @[0-9]+$' "the board stamps each PEIM's entry"
expect_log '^board: PEIM return @[0-9]+$' "and its return"
[ "$(grep -E '^ImageLog: .* (in place|into memory) at ' "$LOG" | grep -cvE ' @[0-9]+$')" -eq 0 ] || fail "an image line has no instruction stamp"
# The end of PEI: the DXE IPL loads the stand-in from the DXE volume and hands off to it.
expect_order '^status: progress 0x03038000 ' '^status: progress 0x03021001 DXE IPL entered' "the DXE IPL comes after dispatch"
expect_log '^ImageLog: DxeStandIn loaded into memory at 0x0[0-9A-F]{7}' "the DXE core is loaded into memory"
[[ $(grep '^status: ' "$LOG" | tail -1) == "status: progress 0x03041000 hand-off to the DXE core"* ]] ||
  fail "the last report is not the hand-off to DXE"
expect_no_log '^status: error' "no error on the way"
expect_no_log '^DXE: .*FAILED' "every hand-off check passed"
for check in 'long mode' 'paging and PAE' 'selectors: CS 0x38, DS 0x30, ES 0x30, SS 0x30' 'stack alignment' \
  'RCX names the hand-off HOB' 'page tables in EfiACPIMemoryNVS' 'identity map at 0xFF000000 \(flash\)' \
  'identity map at 0x[0-9A-F]+ \(top of low RAM\)' 'identity map at 0x[0-9A-F]+ \(HOB list\)' 'module HOB'; do
  expect_log "^DXE: check $check.*: ok\$" "hand-off check: $check"
done
# The DXE volume lies compressed in the main volume; the hand-off pass publishes the expanded
# copy in RAM as an FV2 HOB naming it and its file, and the stand-in is loaded from there.
dxe_volume=9C4E1A7B-2D53-4B68-A0F9-6E3B15D8C274 dxe_file=5E0B8C2D-4A17-4F93-8D6E-B1C7A92F4E05
expect_log "^DXE: HOB 0x[0-9A-F]+ firmware volume \(FV2\) 0x0[0-9A-F]{7}-0x0[0-9A-F]{7}, volume $dxe_volume, file $dxe_file," \
  "the nested DXE volume, expanded in RAM, published for DXE"
expect_log '^ImageLog: DxeStandIn loaded into memory at 0x0[0-9A-F]{7}, 0x[0-9A-F]{8} bytes \(from its file at 0x0[0-9A-F]{7}\)' \
  "the DXE core comes from the expanded volume"
expect_log '^DXE: HOB 0x[0-9A-F]+ firmware volume 0xFF600000-0xFF608000,' "the main volume's FV HOB"
expect_log '^DXE: HOB 0x[0-9A-F]+ flash layout, 72 bytes: 0xFF600000\+0x00008000 flags 0x10A; ' "the flash-layout HOB"
expect_log '^DXE: HOB 0x[0-9A-F]+ hand-off: version 0x0009, boot mode 0x00 \(full configuration\)' "the HOB dump starts with the hand-off HOB"
expect_log '^DXE: HOB 0x[0-9A-F]+ module 0x[0-9A-F]+-0x[0-9A-F]+ EfiBootServicesCode, file 3B7D3A8E-6C41-4F0B-9E52-1D8A60C427F9' "the DXE core's module HOB"
expect_log '^DXE: HOB 0x[0-9A-F]+ memory-type table, 64 bytes: 5:64 6:40 10:128 9:24 0:32 3:2048 4:6144 14:0,' "the memory-type table of the store's \"MemoryTypeInformation\", not the built-in one"
expect_log '^DXE: HOB 0x[0-9A-F]+ allocation 0x[0-9A-F]+-0x[0-9A-F]+ EfiACPIMemoryNVS' "the page tables' allocation"
expect_log '^DXE: HOB 0x[0-9A-F]+ end of the HOB list' "the dump ends at the end HOB"
expect_log '^board: [0-9]+ guest instructions from reset to the DXE entry' "instruction count"
# The phases add up to the whole, and the DXE IPL's parts fit inside it.
total=$(sed -nE 's/^board: ([0-9]+) guest instructions from reset to the DXE entry$/\1/p' "$LOG")
sum=0
for phase in 'SEC' 'pre-memory core and modules' 'memory init' 'migration' 'post-memory dispatch' 'DXE IPL'; do
  n=$(sed -nE "s/^board: phase $phase: ([0-9]+) instructions$/\1/p" "$LOG")
  [ -n "$n" ] && [ "$n" -gt 0 ] || fail "no instruction count for the phase '$phase'"
  sum=$((sum + n))
  [ "$phase" = 'DXE IPL' ] && ipl=$n
done
[ -n "$total" ] && [ "$sum" -le "$total" ] && [ $((total - sum)) -lt 1000 ] || fail "the phases ($sum) do not add up to the total ($total)"
parts=$(sed -nE 's/^board: phase DXE IPL, of which: decompression ([0-9]+), image load ([0-9]+), page tables ([0-9]+) instructions$/\1 \2 \3/p' "$LOG")
read -r decompression load tables <<<"$parts"
[ -n "$tables" ] && [ "$load" -gt 0 ] && [ "$tables" -gt 0 ] && [ $((decompression + load + tables)) -le "$ipl" ] ||
  fail "the DXE IPL's parts ($parts) do not fit in its $ipl instructions"
expect_log '^board: temporary RAM high-water mark [0-9]+ of 65536 bytes' "temporary-RAM high-water mark"
# What the boot costs beyond decompression, image load, copies, measuring, verification and TPM
# waits: the total less those parts, as the lines above give them (a part the boot lacks counts 0).
rest=$(sed -nE 's/^board: outside decompression, image load, copies, measuring, verification and TPM waits: ([0-9]+) instructions \(([0-9]+) from reset to the DXE entry, less ([0-9]+) decompression, ([0-9]+) image load, ([0-9]+) copies, ([0-9]+) measuring, ([0-9]+) verification, ([0-9]+) TPM waits\)$/\1 \2 \3 \4 \5 \6 \7 \8/p' "$LOG")
read -r outside whole rd rl copies measuring verification waits <<<"$rest"
measured=$(sed -nE 's/^board: phase measured boot: ([0-9]+) instructions .*/\1/p' "$LOG")
tpm_waits=$(sed -nE 's/^board: phase measured boot: .*; TPM waits ([0-9]+) instructions .*/\1/p' "$LOG")
verified=$(sed -nE 's/^board: verification: .*hashing ([0-9]+) instructions .*, RSA ([0-9]+) .*, key checks ([0-9]+)$/\1 + \2 + \3/p' "$LOG")
[ -n "$waits" ] && [ "$whole" = "$total" ] && [ "$waits" -eq "${tpm_waits:-0}" ] && [ "$rd" = "$decompression" ] && [ "$rl" = "$load" ] &&
  [ "$measuring" -eq "${measured:-0}" ] && [ "$verification" -eq $((${verified:-0})) ] &&
  [ "$copies" -gt 0 ] && [ "$outside" -eq $((total - decompression - load - copies - measuring - verification - waits)) ] ||
  fail "the instructions outside decompression, image load, copies, measuring, verification and TPM waits ($rest) do not follow from the summary"
echo "scenario: $outside instructions outside decompression, image load, copies, measuring, verification and TPM waits"
expect_log '^DXE: hand-off verified$' "the stand-in's verdict"
expect_post "01 02 03 04 10 2f 31 e0 4f 60" "SEC, core entry, memory init, InstallPeiMemory, post-memory check, DXE IPL, hand-off"
echo "scenario passed: reference boot"
