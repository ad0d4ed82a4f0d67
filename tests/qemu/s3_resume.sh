#!/usr/bin/env bash
# An S3 resume ends in PEI: the DXE IPL hands over to the S3 resume PPI (or reports that there
# is none), reports that the resume came back and resets; no DXE core is searched, loaded or
# entered. Under -no-reboot the reset ends QEMU without an exit value.
# usage: s3_resume.sh FLASH OUTDIR with|without   (the S3 Resume2 PPI offered or not)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
boot_image "$1" "$2"
expect_value 125 "QEMU ended at the reset"
expect_order '^S3Probe: setting the boot mode to S3 resume' '^MemoryInit: running' "the boot mode is set before memory init"
expect_log '^MemoryInit: InstallPeiMemory returned 0x00000000' "memory is installed on S3 too"
expect_log '^status: progress 0x03021001 DXE IPL entered' "the DXE IPL runs at the end of dispatch"
case $3 in
  with)
    expect_order '^status: progress 0x03021001' '^S3ResumeProbe: S3RestoreConfig2 called' "the DXE IPL called the S3 Resume2 PPI"
    expect_no_log '0x03038005' "there was an S3 resume PPI" ;;
  without)
    expect_no_log '^S3ResumeProbe' "no S3 resume PPI in this image"
    expect_order '^status: error major 0x03038005 no S3 resume PPI' '^status: error major 0x0303800B' "no resume PPI, then the resume came back"
    expect_post "4f e9" "the DXE IPL's checkpoint, then that of the missing S3 resume PPI" ;;
esac
expect_order '^status: error major 0x0303800B S3 resume returned' '^Reset: resetting through port 0xCF9' "the reset follows the failed resume"
expect_no_log '^ImageLog: DxeStandIn' "no DXE core is loaded on S3"
expect_no_log '^status: progress 0x03041000' "no hand-off to DXE"
expect_no_log '^DXE:' "the DXE stand-in never runs"
expect_no_log '0x03021000' "no DXE core search failed: none was made"
echo "scenario passed: S3 resume $3 an S3 resume PPI"
