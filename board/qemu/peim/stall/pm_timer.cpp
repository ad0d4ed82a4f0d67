#include "board/qemu/peim/stall/pm_timer.h"

#include "pi/ppi/cpu_io.h"
#include "pi/ppi/pci_cfg2.h"

namespace board {

namespace {

constexpr UINT64 kPmBaseAddress = (31ull << 16) | (0ull << 8) | 0x40;  // 00:1F.0 register 0x40
constexpr UINT32 kPmBaseMask = 0xFF80;
constexpr UINT32 kTimerMask = 0x00FFFFFF;

}  // namespace

UINT16 PmBlockBase(const EFI_PEI_SERVICES** PeiServices) {
  const EFI_PEI_PCI_CFG2_PPI* pci = (*PeiServices)->PciCfg;
  UINT32 value = 0;
  if (pci == nullptr || pci->Read(PeiServices, pci, EfiPeiPciCfgWidthUint32, kPmBaseAddress, &value) != EFI_SUCCESS)
    return 0;
  return (UINT16)(value & kPmBaseMask);
}

UINT64 MicrosecondsToTicks(UINT32 Microseconds) {
  return ((UINT64)Microseconds * kPmTimerHz + 999999) / 1000000;
}

// The first read falls anywhere inside a tick, so the wait runs until one tick more than
// asked has begun: only then have Ticks whole ticks surely passed.
void WaitTicks(const EFI_PEI_SERVICES** PeiServices, UINT16 PmBase, UINT64 Ticks) {
  const EFI_PEI_CPU_IO_PPI* io = (*PeiServices)->CpuIo;
  if (Ticks == 0 || io == nullptr || PmBase == 0) return;
  UINT64 port = (UINT16)(PmBase + 8);
  UINT32 last = io->IoRead32(PeiServices, io, port) & kTimerMask;
  UINT64 elapsed = 0;
  while (elapsed <= Ticks) {
    UINT32 now = io->IoRead32(PeiServices, io, port) & kTimerMask;
    elapsed += (now - last) & kTimerMask;
    last = now;
  }
}

}  // namespace board
