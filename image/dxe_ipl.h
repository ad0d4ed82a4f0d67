// The DXE IPL: ends PEI by loading the 64-bit DXE core and handing the HOB list to it.
#pragma once

#include "pi/ppi/dxe_ipl.h"
#include "recovery/dxe_core_load.h"

// Entry of the DXE IPL PPI. On an S3 resume it hands over to the platform's resume code
// and, when that comes back, reports SC_S3_RESUME_RETURNED and resets. Otherwise it finds
// the DXE core (from a recovery capsule's volume in a recovery boot), describes it and the
// memory-type table in HOBs, publishes it as the image loaded last, signals the end of PEI,
// reports SC_HANDOFF_TO_DXE and enters it in long mode. Returns only on failure:
// the last failing status of the DXE core search (after SC_DXE_CORE_NOT_LOADED);
// EFI_NOT_FOUND when the page tables for the hand-off could not be made (after
// SC_DXE_HANDOFF_FAILED, before any HOB or PPI describes the core); on the S3 path, the resume's failure
// when the reset came back as well (EFI_LOAD_ERROR if the resume claimed success).
EFI_STATUS EFIAPI DxeIplEntry(const EFI_DXE_IPL_PPI* This, EFI_PEI_SERVICES** PeiServices, VOID* HobList);

// Searches the volumes from instance Start on for a DXE core that loads. Returns EFI_SUCCESS
// with *Core filled, or the last failure: LoadDxeCoreFromVolume's, or FfsFindNextVolume's
// when not one volume was searched.
EFI_STATUS FindDxeCore(const EFI_PEI_SERVICES** PeiServices, UINT32 Start, DxeCoreImage* Core);

// Post-memory init-list entry: installs the DXE IPL PPI. Returns InstallPpi's status.
EFI_STATUS EFIAPI InstallDxeIplPpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
