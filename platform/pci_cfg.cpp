// The PCI configuration interface record, its descriptor and the two init-list entries.
#include "platform/pci_cfg.h"

#include "platform/pci_cfg_access.h"

namespace pci_cfg {

constexpr EFI_PEI_PCI_CFG2_PPI PciCfgInterface = {Read, Write, Modify, 0};

constexpr EFI_PEI_PPI_DESCRIPTOR PciCfgPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiPciCfg2PpiGuid,
    const_cast<EFI_PEI_PCI_CFG2_PPI*>(&PciCfgInterface)};

}  // namespace pci_cfg

namespace {

// The table is the core's own, in its private record; only the pointer to it is const.
void FillPciCfgSlot(const EFI_PEI_SERVICES** PeiServices) {
  const_cast<EFI_PEI_SERVICES*>(*PeiServices)->PciCfg =
      const_cast<EFI_PEI_PCI_CFG2_PPI*>(&pci_cfg::PciCfgInterface);
}

}  // namespace

EFI_STATUS EFIAPI InstallPciCfgPpi(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  FillPciCfgSlot(PeiServices);
  return (*PeiServices)->InstallPpi(PeiServices, &pci_cfg::PciCfgPpiDescriptor);
}

EFI_STATUS EFIAPI RefillPciCfgSlot(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  FillPciCfgSlot(PeiServices);
  return EFI_SUCCESS;
}
