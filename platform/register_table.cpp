// RegisterTablePpi: read-modify-write tables over the PCI configuration PPI.
#include "platform/register_table.h"

#include "pi/ppi/pci_cfg2.h"

namespace {

// Applies caller-supplied tables of register changes, each entry becoming one read-modify-write
// through the PCI configuration PPI. Both table functions add the entry's offset to Base and hand
// the masks to ModifyPciRegister. They report success even when an entry fails, so a caller that
// needs the outcome must read the registers back.
constexpr RegisterTablePpi kRegisterTablePpi = {ProgramByteRegisters, ProgramRegisters};
constexpr EFI_PEI_PPI_DESCRIPTOR kRegisterTableDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gRegisterTablePpiGuid,
    const_cast<RegisterTablePpi*>(&kRegisterTablePpi)};

}  // namespace

EFI_STATUS ModifyPciRegister(const EFI_PEI_SERVICES** PeiServices, UINT32 Width, UINT64 Address, UINT32 SetBits,
                             UINT32 ClearBits) {
  // The slot is read for each entry and no pointer is kept, so an access uses the interface that
  // is current at that moment.
  const EFI_PEI_PCI_CFG2_PPI* pciCfg = (*PeiServices)->PciCfg;
  if (pciCfg == nullptr) return EFI_NOT_AVAILABLE_YET;
  // Modify reads the masks at the access width: as 64-bit values they must not reach past
  // the 32 bits given here.
  UINT64 set = SetBits, clear = ClearBits;
  return pciCfg->Modify(PeiServices, pciCfg, Width, Address, &set, &clear);
}

EFI_STATUS EFIAPI ProgramByteRegisters(const EFI_PEI_SERVICES** PeiServices, const RegisterTablePpi*, VOID*,
                                       UINT64 Base, const ByteRegisterEntry* Table, UINT16 Count) {
  if (Table == nullptr) return EFI_SUCCESS;
  for (UINT16 i = 0; i < Count; ++i) {
    const ByteRegisterEntry& e = Table[i];
    // The entry holds the bits to keep, while Modify wants those to clear. KeepMask 0xF0 inverts
    // to 0xFFFFFF0F, of which a byte access uses 0x0F; with SetBits 0x05 a register holding 0xAB
    // becomes 0xA5.
    ModifyPciRegister(PeiServices, EfiPeiPciCfgWidthUint8, Base + e.Offset, e.SetBits, ~(UINT32)e.KeepMask);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProgramRegisters(const EFI_PEI_SERVICES** PeiServices, const RegisterTablePpi*, VOID*, UINT64 Base,
                                   const RegisterEntry* Table, UINT16 Count, UINT32 Width) {
  if (Table == nullptr) return EFI_SUCCESS;
  for (UINT16 i = 0; i < Count; ++i) {
    const RegisterEntry& e = Table[i];
    // Entries already applied stay applied; nothing is rolled back.
    if (EfiError(ModifyPciRegister(PeiServices, Width, Base + e.Offset, e.SetBits, e.ClearBits))) break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallRegisterTablePpi(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  return (*PeiServices)->InstallPpi(PeiServices, &kRegisterTableDescriptor);
}
