// RecordPmStatusHob.
#include "platform/pm_status_hob.h"

#include "pi/ppi/cpu_io.h"
#include "pi/ppi/pci_cfg2.h"

namespace {

// Puts the power-management I/O block at its fixed port base, samples the first 16-bit register
// and stores the value in a GUID HOB. The base has to be in place before the sample, or port 0x400
// would not be this block. The HOB is created last, so an earlier failure leaves none behind.
EFI_STATUS PlacePmBlock(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI* PciCfg) {
  UINT32 base = 0;
  EFI_STATUS status = PciCfg->Read(PeiServices, PciCfg, EfiPeiPciCfgWidthUint32, PM_BASE_PCI_ADDRESS, &base);
  // The comparison covers all 32 bits: a base reading 0x401 is written again.
  if (EfiError(status) || base == PM_BASE_ADDRESS) return status;
  base = PM_BASE_ADDRESS;
  return PciCfg->Write(PeiServices, PciCfg, EfiPeiPciCfgWidthUint32, PM_BASE_PCI_ADDRESS, &base);
}

}  // namespace

EFI_STATUS EFIAPI RecordPmStatusHob(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  const EFI_PEI_PCI_CFG2_PPI* pciCfg = (*PeiServices)->PciCfg;
  const EFI_PEI_CPU_IO_PPI* cpuIo = (*PeiServices)->CpuIo;
  if (pciCfg == nullptr || cpuIo == nullptr) return EFI_NOT_READY;
  EFI_STATUS status = PlacePmBlock(PeiServices, pciCfg);
  if (EfiError(status)) return status;
  UINT16 pm1Status = cpuIo->IoRead16(PeiServices, cpuIo, PM_BASE_ADDRESS);
  PmStatusHob* hob = nullptr;
  status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, PM_STATUS_HOB_LENGTH, (VOID**)&hob);
  if (EfiError(status)) return status;
  hob->Name = gPmStatusHobGuid;
  hob->Pm1Status = pm1Status;
  return status;
}
