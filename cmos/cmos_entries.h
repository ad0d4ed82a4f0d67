// The CMOS services' two init-list entries.
#pragma once

#include "pi/ppi.h"

// Pre-memory: creates the record, loads defaults on a first boot and after a bad checksum or
// lost RTC power (or falls back to the memory image when the battery is bad), writes the
// record's address into CMOS and installs the CmosServices PPI.
// EFI_SUCCESS (PPI installed, or it was already); EFI_UNSUPPORTED (no pool for the record, or
// InstallPpi failed).
EFI_STATUS EFIAPI CmosPreMemoryEntry(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

// Post-memory: refreshes the record found at its new place (its services handle, and its memory
// image when that is a pool copy made before memory), writes that address into CMOS and
// publishes the CMOS HOB with the signal PPI. EFI_SUCCESS, or the LocatePpi status when there
// is no record.
EFI_STATUS EFIAPI CmosPostMemoryEntry(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
