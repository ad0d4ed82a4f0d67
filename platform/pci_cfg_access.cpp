// Read, Write and Modify of the PCI configuration PPI.
#include "platform/pci_cfg_access.h"

#include "pi/ppi/cpu_io.h"

namespace pci_cfg {

// Carries out PCI configuration accesses as a pair of port operations: a dword written to 0xCF8
// selects the register, then the data moves through 0xCFC to 0xCFF. Read and Write are thin
// wrappers that give Transfer its direction, and Modify is built from one Read and one Write. The
// selection is state shared by every user of the ports, so the address write must come directly
// before its data access.
UINT32 ConfigAddressDword(UINT64 Address) {
  UINT32 a = (UINT32)Address;
  // Bus moves from bits 24-31 to 16-23 and device from 16-20 to 11-15, while function and register
  // stay in place: 0x001F0040 (device 31, register 0x40) becomes 0x8000F840.
  return 0x80000000u | ((((a >> 3) & 0x1FE00000u) | (a & 0x00FF0000u)) >> 5) | (a & 0x7FCu);
}

namespace {

bool Misaligned(EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address) {
  switch (Width) {
    case EfiPeiPciCfgWidthUint8:
      return false;
    case EfiPeiPciCfgWidthUint16:
      return (Address & 1) != 0;
    default:
      return (Address & 3) != 0;
  }
}

// Moves one access between the data ports and Buffer; Out selects Io.Write over Io.Read.
EFI_STATUS Transfer(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address,
                    VOID* Buffer, bool Out) {
  // Width is tested first because Misaligned treats any value it does not name as a dword access.
  if (Width >= EfiPeiPciCfgWidthMaximum || Misaligned(Width, Address)) return EFI_INVALID_PARAMETER;
  const EFI_PEI_CPU_IO_PPI* cpuIo = (*PeiServices)->CpuIo;
  if (!cpuIo) return EFI_NOT_READY;
  EFI_PEI_CPU_IO_PPI_IO_MEM move = Out ? cpuIo->Io.Write : cpuIo->Io.Read;
  UINT32 select = ConfigAddressDword(Address);
  // The low address bits pick the byte lane: register 0x41 is reached at port 0xCFD.
  UINT64 dataPort = PCI_CONFIG_DATA_PORT + (Address & 3);
  // A 64-bit access is split into two dwords, low half first, so it is not atomic. The other
  // widths pass through unchanged, which needs both enumerations to number them alike.
  EFI_PEI_CPU_IO_PPI_WIDTH dataWidth = Width == EfiPeiPciCfgWidthUint64 ? EfiPeiCpuIoWidthUint32 : Width;
  cpuIo->Io.Write(PeiServices, cpuIo, EfiPeiCpuIoWidthUint32, PCI_CONFIG_ADDRESS_PORT, 1, &select);
  move(PeiServices, cpuIo, dataWidth, dataPort, 1, Buffer);
  if (Width == EfiPeiPciCfgWidthUint64) {
    select += 4;  // the whole dword: register 0xFC carries into the next function
    cpuIo->Io.Write(PeiServices, cpuIo, EfiPeiCpuIoWidthUint32, PCI_CONFIG_ADDRESS_PORT, 1, &select);
    move(PeiServices, cpuIo, EfiPeiCpuIoWidthUint32, PCI_CONFIG_DATA_PORT, 1, static_cast<UINT8*>(Buffer) + 4);
  }
  return EFI_SUCCESS;
}

UINT32 AccessBytes(EFI_PEI_PCI_CFG_PPI_WIDTH Width) { return 1u << Width; }

}  // namespace

EFI_STATUS EFIAPI Read(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI*,
                       EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address, VOID* Buffer) {
  return Transfer(PeiServices, Width, Address, Buffer, false);
}

EFI_STATUS EFIAPI Write(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI*,
                        EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address, VOID* Buffer) {
  return Transfer(PeiServices, Width, Address, Buffer, true);
}

EFI_STATUS EFIAPI Modify(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI* This,
                         EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address, VOID* SetBits, VOID* ClearBits) {
  uint64_t value = 0;
  // This call also validates Width, so the shift in AccessBytes yields at most 8 and the copies
  // below fit their variables.
  EFI_STATUS status = Read(PeiServices, This, Width, Address, &value);
  if (EfiError(status)) return status;
  uint64_t set = 0;
  uint64_t clear = 0;
  UINT32 bytes = AccessBytes(Width);
  __builtin_memcpy(&set, SetBits, bytes);
  __builtin_memcpy(&clear, ClearBits, bytes);
  // Setting comes last and wins where both masks name a bit: 0xF3 with clear 0x30 and set 0x14
  // gives 0xD7.
  value = (value & ~clear) | set;
  return Write(PeiServices, This, Width, Address, &value);
}

}  // namespace pci_cfg
