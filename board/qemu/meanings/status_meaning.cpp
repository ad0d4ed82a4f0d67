// The board's table of status-value meanings. It is not linked into the core: the build
// writes it into a raw file of the boot volume (make_status_meanings.cpp), which the core's
// listener reads from flash.
#include "board/qemu/meanings/status_meaning_table.h"

#include "board/qemu/board_ids.h"
#include "pi/dxe_handoff.h"
#include "pi/ppi/boot_in_recovery_mode.h"
#include "pi/ppi/recovery_module.h"
#include "pi/ppi/s3_resume.h"
#include "core/debug_report.h"
#include "core/dispatcher.h"
#include "core/end_of_pei.h"
#include "security/verify_report.h"
#include "security/measure_codes.h"

namespace board {

namespace {

// The type is part of a row's meaning, because one value can stand for different things under
// different types: 0x00051000 is "memory: SPD read" as progress but "memory: invalid type" as an
// error. The build sorts the rows by value alone and keeps their order here among equal values, so
// those two end up side by side with the progress row first. Rows can therefore be grouped by
// subject, but where two share both type and value, the earlier one wins.
constexpr UINT8 P = EFI_PROGRESS_CODE;
// An error row does not replace an ANY row of the same value, nor the other way round. 0x00051009
// has both: an error report has the "memory: none detected" text of its own, while the ANY row
// covers that value under a type without a row. Both rows are needed to keep the two texts apart.
constexpr UINT8 E = EFI_ERROR_CODE;
// Debug rows hold a short subject such as "verify" or "measured boot" rather than a full event,
// unlike most progress and error rows.
constexpr UINT8 D = EFI_DEBUG_CODE;
// Values whose effect goes by value alone (the beep patterns that never end): their meaning
// holds for a report of any type that has no meaning of its own.
constexpr UINT8 ANY = kStatusMeaningAnyType;

// The checkpoint maps' readings, the codes the system reports itself and the board's own.
constexpr Meaning kMeanings[] = {
    {P, 0x03021000, "PEI core: entry point"},
    {P, 0x00011000, "host processor: power-on initialization"},
    {P, 0x00068001, "chipset: OEM range 0x8001"},
    {P, 0x00068000, "chipset: OEM range 0x8000"},
    {P, 0x00051000, "memory: SPD read"},
    {P, 0x00051001, "memory: presence detect"},
    {P, 0x00051002, "memory: timing"},
    {P, 0x00051003, "memory: configuring"},
    {P, 0x00051005, "memory: initialization"},
    {P, 0x030F100B, "PEI services: InstallPeiMemory"},
    {P, 0x00010000, "host processor, no operation"},
    {P, 0x00011001, "host processor: cache initialization"},
    {P, 0x00011007, "host processor: application-processor initialization"},
    {P, 0x00011005, "host processor: boot-processor selection"},
    {P, 0x00011008, "host processor: SMM initialization"},
    {P, 0x00068003, "chipset: OEM range 0x8003"},
    {P, 0x00068002, "chipset: OEM range 0x8002"},
    {P, SC_DXE_IPL_ENTERED, "DXE IPL entered"},
    {P, SC_HANDOFF_TO_DXE, "hand-off to the DXE core"},
    {P, SC_RECOVERY_MODE, "boot switched to recovery mode"},
    {P, 0x03031003, "PEI module: user-requested recovery"},
    {P, 0x03031000, "PEI module: recovery begins"},
    {P, 0x03031001, "PEI module: capsule load"},
    {P, 0x03031002, "PEI module: capsule start"},
    {P, BOARD_SC_S3_STARTED, "PEI module: S3 resume started"},
    {P, 0x03031005, "PEI module: S3 boot script"},
    {P, BOARD_SC_S3_OS_WAKE, "PEI module: jump to the OS waking vector"},
    {P, BOARD_SC_MEMORY_CHECK_PASSED, "board: post-memory PEIM ran from memory, services in permanent memory"},
    {P, BOARD_SC_PROBE_RAN, "board: dispatch-order probe ran"},
    {P, 0x03038003, "PEI module: OEM range 0x8003"},
    {P, 0x03038004, "PEI module: OEM range 0x8004"},
    {E, 0x00051000, "memory: invalid type"},
    {E, 0x00051001, "memory: invalid speed"},
    {E, 0x00051004, "memory: SPD failure"},
    {E, 0x00051005, "memory: invalid size"},
    {E, 0x00051006, "memory: mismatch"},
    {E, 0x00051009, "memory: none detected (endless beep)"},
    {E, 0x0005100A, "memory: none usable"},
    {E, 0x00050000, "memory, no operation"},
    {E, SC_MEMORY_NOT_INSTALLED, "dispatch ended without permanent memory (finite beep)"},
    {E, 0x00011000, "host processor: invalid type"},
    {E, 0x00011001, "host processor: invalid speed"},
    {E, 0x00011002, "host processor: mismatch"},
    {E, 0x00011004, "host processor: self-test failure"},
    {E, 0x00011009, "host processor: cache error"},
    {E, 0x0001100A, "host processor: microcode update error"},
    {E, 0x0001100D, "host processor: no microcode update"},
    {E, 0x00011005, "host processor: internal error"},
    {E, 0x00010000, "host processor, no operation"},
    {E, SC_RESET_UNAVAILABLE, "ResetSystem without a Reset PPI"},
    {E, SC_MEMORY_INSTALLED_TWICE, "InstallPeiMemory called a second time"},
    {E, SC_DXE_IPL_MISSING, "no DXE IPL PPI"},
    {E, SC_S3_RESUME_RETURNED, "S3 resume returned"},
    {E, SC_DXE_CORE_NOT_LOADED, "no DXE core could be loaded"},
    {E, SC_DXE_HANDOFF_FAILED, "no page tables for the hand-off to DXE (address width or memory)"},
    {E, SC_NO_RECOVERY_MODULE, "no recovery-module PPI"},
    {E, SC_RECOVERY_FAILED, "recovery image not loaded, found or published (endless beep)"},
    {E, SC_NO_S3_RESUME_PPI, "no S3 resume PPI"},
    {E, 0x03031000, "PEI module: no recovery capsule"},
    {E, 0x03031001, "PEI module: invalid capsule descriptor"},
    {E, 0x00051007, "memory: S3 resume failure"},
    {E, BOARD_SC_S3_RESUME_FAILED, "PEI module: S3 resume failed"},
    {E, BOARD_SC_S3_OS_WAKE_ERROR, "PEI module: S3 OS wake error"},
    {E, SC_MIGRATION_NO_POOL, "migration: no pool for the IDT or the record"},
    {E, SC_MIGRATION_NO_CORE_FILE, "migration: no core file in the boot firmware volume"},
    {E, SC_MIGRATION_CORE_NOT_LOADED, "migration: the core file did not load"},
    {E, SC_MIGRATION_RETURNED, "migration: the core on the new stack returned"},
    {E, SC_DXE_IPL_RETURNED, "the DXE IPL returned twice: PEI has nothing left to do"},
    {E, BOARD_SC_MEMORY_CHECK_FAILED, "board: post-memory PEIM saw flash or temporary RAM"},
    {E, 0x03038007, "PEI module: OEM range 0x8007"},
    {D, SC_CORE_DEBUG, "PEI core"},
    {D, SC_VERIFY_NOTE, "verify"},
    {E, SC_VERIFY_REFUSED, "verify: not run"},
    {E, SC_VERIFY_LOG_ONLY, "verify: runs, though not trusted"},
    {E, SC_VERIFY_NO_KEYS, "verify: no trusted keys"},
    {E, SC_VERIFY_BAD_POLICY, "verify: unreadable policy"},
    {D, SC_MEASURE_DEBUG, "measured boot"},
    {P, SC_TPM_STARTED, "measured boot: TPM started"},
    {P, SC_TPM_S3_STARTED, "measured boot: TPM resumed on S3"},
    {E, SC_TPM_NOT_FOUND, "measured boot: no TPM"},
    {E, SC_TPM_START_FAILED, "measured boot: TPM start failed"},
    {E, SC_TPM_EXTEND_FAILED, "measured boot: TPM failed"},
    {E, SC_MEASUREMENT_UNEXTENDED, "measured boot: measurement not extended"},
    {E, SC_VOLUME_NOT_MEASURABLE, "measured boot: announced volume not measurable"},
    {ANY, 0x00051009, "the memory-none-detected value (endless beep)"},
    {ANY, SC_RECOVERY_FAILED, "the recovery-failed value (endless beep)"},
};

// Each row becomes one name record in the meanings file. Its value is the GUID's Data1, which two
// GUIDs may share, so the text carries all 16 GUID bytes before the name. For gEfiPeiStallPpiGuid
// that makes 16 + 19 = 35 bytes and a closing zero. GUID bytes can themselves be zero, so a reader
// has to step over the first 16 before it looks for the end; the record's length byte is 0 for
// these rows. They are written in the order given here, after the status names, and are not sorted
// by value, so a search by halving would not work on them.
const PpiText kPpis[] = {
    {&gEfiPeiMemoryDiscoveredPpiGuid, "gEfiPeiMemoryDiscoveredPpiGuid"},
    {&gEfiPeiStallPpiGuid, "gEfiPeiStallPpiGuid"},
    {&gEfiPeiPciCfg2PpiGuid, "gEfiPeiPciCfg2PpiGuid"},
    {&gEfiPeiCpuIoPpiInstalledGuid, "gEfiPeiCpuIoPpiInstalledGuid"},
    {&gEfiPeiResetPpiGuid, "gEfiPeiResetPpiGuid"},
    {&gEfiPeiBootInRecoveryModePpiGuid, "gEfiPeiBootInRecoveryModePpiGuid"},
    {&gEfiPeiRecoveryModulePpiGuid, "gEfiPeiRecoveryModulePpiGuid"},
    {&gEfiPeiS3Resume2PpiGuid, "gEfiPeiS3Resume2PpiGuid"},
    {&gEfiPeiReadOnlyVariable2PpiGuid, "gEfiPeiReadOnlyVariable2PpiGuid"},
    {&gEfiPeiSecurity2PpiGuid, "gEfiPeiSecurity2PpiGuid"},
    {&gEfiPeiDecompressPpiGuid, "gEfiPeiDecompressPpiGuid"},
    {&gEfiPeiLoadFilePpiGuid, "gEfiPeiLoadFilePpiGuid"},
    {&gEfiDxeIplPpiGuid, "gEfiDxeIplPpiGuid"},
    {&gEfiEndOfPeiSignalPpiGuid, "gEfiEndOfPeiSignalPpiGuid"},
};

}  // namespace

// The count follows the array, so a new row needs no second edit. The build tool asks for this
// table twice: once to add its rows as the first records, and again to learn how many leading
// records to sort and to put in the header's Count. Both calls must give the same count, or name
// records would be sorted in among the meanings. The entries are static, so the returned pointer
// stays good for the whole run.
MeaningTable StatusMeaningTable() { return {kMeanings, sizeof kMeanings / sizeof kMeanings[0]}; }

// This count is used before any text is stored: the tool adds it to the meanings and status names
// to find where the texts begin. With 100 records in all, the first text lies at 12 + 100 * 8 =
// 812. A count that differed from the rows really added would shift every text offset in the file.
// Each new row also takes 8 bytes of record plus its own unshared text, and the tool stops with an
// error once a text would start beyond 0xFFFF.
PpiNameList PpiNameTable() { return {kPpis, sizeof kPpis / sizeof kPpis[0]}; }

}  // namespace board
