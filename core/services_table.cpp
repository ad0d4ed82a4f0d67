/*
 * Builds the constant services table that SetUpRecord copies into the private record; callers use
 * that copy, not this one.
 */
#include "core/services_table.h"

#include "core/boot_mode.h"
#include "core/dispatcher.h"
#include "core/file_walk.h"
#include "core/hob_list.h"
#include "core/install_memory.h"
#include "core/mem.h"
#include "core/pages.h"
#include "core/ppi_database.h"
#include "core/section_search.h"
#include "core/status_services.h"
#include "core/volumes.h"

// Entries are matched by position, so their order must follow EFI_PEI_SERVICES. The two nulls are
// CpuIo and PciCfg, which StartReentry carries over around the copy.
constexpr EFI_PEI_SERVICES ServicesTableTemplate = {
    {EFI_PEI_SERVICES_SIGNATURE, EFI_PEI_SERVICES_REVISION, sizeof(EFI_PEI_SERVICES), 0, 0},
    InstallPpi,
    ReInstallPpi,
    LocatePpi,
    NotifyPpi,
    GetBootMode,
    SetBootMode,
    GetHobList,
    CreateHob,
    FfsFindNextVolume,
    FfsFindNextFile,
    FfsFindSectionData,
    InstallPeiMemory,
    AllocatePages,
    AllocatePool,
    CopyMem,
    SetMem,
    ReportStatusCode,
    ResetSystem,
    nullptr,
    nullptr,
    FfsFindFileByName,
    FfsGetFileInfo,
    FfsGetVolumeInfo,
    RegisterForShadow,
};
