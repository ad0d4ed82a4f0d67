// The PCI configuration PPI and the services-table slot that points at it.
#pragma once

#include "pi/ppi/pci_cfg2.h"

namespace pci_cfg {

extern const EFI_PEI_PCI_CFG2_PPI PciCfgInterface;
extern const EFI_PEI_PPI_DESCRIPTOR PciCfgPpiDescriptor;

}  // namespace pci_cfg

// Pre-memory init-list entry, after the CPU I/O one: points the PciCfg slot of the live
// services table at this image's interface, then installs the PPI. Returns the InstallPpi status.
EFI_STATUS EFIAPI InstallPciCfgPpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

// Post-memory init-list entry: points the re-entered core's empty PciCfg slot at the interface
// of the image now running. Installs nothing; returns EFI_SUCCESS.
EFI_STATUS EFIAPI RefillPciCfgSlot(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
