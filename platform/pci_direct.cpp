// Direct PCI configuration access, port mechanism below register 0x100, memory-mapped above.
#include "platform/pci_direct.h"

#include "core/processor.h"

namespace {

// Reads and writes configuration registers without any PPI, choosing the route by register number.
// Below 0x100, SelectRegister writes the address port and the data port then moves the value; from
// 0x100 up, Mapped turns the PcieConfigAddress result into a pointer. The port route changes the
// selection held at 0xCF8, so code that has selected a register there must select it again after a
// call here.
constexpr UINT16 kAddressPort = 0xCF8;
constexpr UINT16 kDataPort = 0xCFC;
constexpr UINT16 kPortRegisters = 0x100;

// Selects the dword holding Register through port 0xCF8.
void SelectRegister(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  // Bits 0-1 of the register are dropped here and return as an offset on the data port: bus 0,
  // device 31, function 2, register 0x41 selects 0x8000FA40.
  PortWrite32(kAddressPort, 0x80000000u | (UINT32)Bus << 16 | (UINT32)(Device & 0x1F) << 11 |
                                (UINT32)(Function & 7) << 8 | (Register & 0xFCu));
}

// Volatile makes the compiler perform each access as written, as device registers need.
template <typename T>
volatile T* Mapped(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  return reinterpret_cast<volatile T*>(PcieConfigAddress(Bus, Device, Function, Register));
}

}  // namespace

UINTN PcieConfigAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  // Bus 1, device 2, function 3, register 0x104 gives 0xF0113104.
  return PCIE_CONFIG_BASE + ((UINTN)Bus << 20) + ((UINTN)(Device & 0x1F) << 15) + ((UINTN)(Function & 7) << 12) +
         (Register & 0xFFFu);
}

UINT8 PciConfigRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  if (Register >= kPortRegisters) return *Mapped<UINT8>(Bus, Device, Function, Register);
  SelectRegister(Bus, Device, Function, Register);
  return PortRead8(kDataPort + (Register & 3));
}

UINT16 PciConfigRead16(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  if (Register >= kPortRegisters) return *Mapped<UINT16>(Bus, Device, Function, Register);
  SelectRegister(Bus, Device, Function, Register);
  // Only bit 1 is used, so an odd register is rounded down: 0x43 reads the word at 0x42.
  return PortRead16(kDataPort + (Register & 2));
}

UINT32 PciConfigRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  if (Register >= kPortRegisters) return *Mapped<UINT32>(Bus, Device, Function, Register);
  SelectRegister(Bus, Device, Function, Register);
  // Register bits 0-1 have no effect on this route: 0x43 reads the dword at 0x40.
  return PortRead32(kDataPort);
}

UINT16 PciConfigWrite16(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT16 Value) {
  if (Register >= kPortRegisters) {
    volatile UINT16* r = Mapped<UINT16>(Bus, Device, Function, Register);
    *r = Value;
    return *r;  // the read-back also makes sure the write has reached the device
  }
  SelectRegister(Bus, Device, Function, Register);
  PortWrite16(kDataPort + (Register & 2), Value);
  return Value;
}

UINT32 PciConfigWrite32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT32 Value) {
  if (Register >= kPortRegisters) {
    volatile UINT32* r = Mapped<UINT32>(Bus, Device, Function, Register);
    *r = Value;
    // The result can differ from Value where the register has read-only or self-clearing bits.
    return *r;
  }
  SelectRegister(Bus, Device, Function, Register);
  PortWrite32(kDataPort, Value);
  return Value;
}
