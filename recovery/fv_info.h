// FV-info PPIs for the volumes of the layout table.
#pragma once

#include "pi/flash_layout.h"
#include "pi/ppi.h"
#include "pi/ppi/fv_info.h"
#include "pi/services.h"

// One pool record per published volume: the descriptor and the PPI it points at.
struct FvInfoRecord {
  EFI_PEI_PPI_DESCRIPTOR Descriptor;
  EFI_PEI_FIRMWARE_VOLUME_INFO_PPI Info;
};
#if defined(__i386__)
static_assert(sizeof(FvInfoRecord) == 44, "FV-info record");
static_assert(offsetof(FvInfoRecord, Info) == 12, "FV-info PPI at 12");
static_assert(offsetof(FvInfoRecord, Info.FvInfo) == 28, "FvInfo at 28");
static_assert(offsetof(FvInfoRecord, Info.ParentFileName) == 40, "ParentFileName at 40");
#endif

// Announces the volume of Entry (its header already checked) to the core. While a recovery
// capsule is loaded only a volume holding a DXE core file is announced.
//   EFI_SUCCESS
//   EFI_VOLUME_FULL  a capsule is loaded and the volume holds no DXE core, or no pool
//   other            InstallPpi's failure
EFI_STATUS InstallFvInfoPpi(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry,
                            const EFI_GUID* ParentFvName, const EFI_GUID* ParentFileName);
