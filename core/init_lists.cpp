// The built-in modules, in the order the core runs them. Entries of modules this image
// does not carry are absent rather than stubbed.
#include "core/init_lists.h"

#include "cmos/cmos_entries.h"
#include "image/decompress_ppi.h"
#include "image/dxe_ipl.h"
#include "nvram/variable_ppi.h"
#include "platform/cpu_io.h"
#include "platform/mor.h"
#include "platform/pci_cfg.h"
#include "platform/pm_status_hob.h"
#include "platform/record_list.h"
#include "platform/register_table.h"
#include "platform/sio_init.h"
#include "platform/status_code.h"
#include "recovery/volume_passes.h"

constexpr EFI_PEIM_ENTRY_POINT2 PreMemoryInitList[] = {
    SioEarlyInit,             // Super I/O and LPC decodes; the "Setup" bit
    InstallCpuIoPpi,          // CPU I/O PPI and the CpuIo slot
    InstallPciCfgPpi,         // PCI configuration PPI and the PciCfg slot
    InstallVariablePpis,      // both read-only variable PPIs
    InstallRecordListPpi,     // RecordListPpi
    CmosPreMemoryEntry,       // CMOS services, pre-memory
    InstallStatusCodePpi,     // status-code PPI
    InstallMorNotify,         // memory-overwrite notification
    RecordPmStatusHob,        // power-management status HOB
    PreMemoryVolumePass,      // layout table before memory; recovery-mode detection
    InstallRegisterTablePpi,  // RegisterTablePpi, last
    nullptr,
};

constexpr EFI_PEIM_ENTRY_POINT2 PostMemoryInitList[] = {
    InstallDxeIplPpi,      // DXE IPL PPI
    InstallDecompressPpi,  // Decompress PPI
    RefillCpuIoSlot,       // CpuIo slot of the re-entered image
    RefillPciCfgSlot,      // PciCfg slot of the re-entered image
    CmosPostMemoryEntry,   // CMOS services, post-memory (CMOS HOB)
    PostMemoryVolumePass,  // layout table after memory, last
    nullptr,
};
