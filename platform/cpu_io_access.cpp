// CPU I/O members. Memory is reached through volatile pointers so that every element is one
// access of its own size, as device registers need; the caller's buffer may be unaligned.
#include "platform/cpu_io_access.h"

#include "core/processor.h"

namespace cpu_io {
namespace {

// Carries out port and memory accesses for the CPU I/O interface. The single members narrow the
// 64-bit address and make the access; the four repeated members hand Repeat a lambda that picks
// the single member for the element size. Repeat alone decides how address and buffer advance,
// while Load and Store move elements between the buffer and typed values. No state is kept between
// calls.
typedef volatile UINT8 Mem8;
// The one-byte alignment tells the compiler to assume nothing about Address, so a 16-bit or 32-bit
// access at an odd address is still well formed.
typedef volatile UINT16 __attribute__((aligned(1))) Mem16;
typedef volatile UINT32 __attribute__((aligned(1))) Mem32;

template <typename T>
T* At(UINT64 Address) {
  // Narrowing to 32 bits first drops the upper half of the address: 0x100001000 reaches
  // 0x00001000.
  return reinterpret_cast<T*>((UINTN)(UINT32)Address);
}

// Keeps the low 16 bits, so 0x10080 selects port 0x80.
UINT16 PortOf(UINT64 Address) { return (UINT16)Address; }

template <typename T>
T Load(const UINT8* Buffer) {
  T v;
  // A copy of fixed size avoids dereferencing a typed pointer into the caller's buffer, which may
  // be unaligned or hold objects of another type.
  __builtin_memcpy(&v, Buffer, sizeof(T));
  return v;
}

template <typename T>
void Store(UINT8* Buffer, T Value) {
  __builtin_memcpy(Buffer, &Value, sizeof(T));
}

}  // namespace

UINT8 EFIAPI IoRead8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return PortRead8(PortOf(Address));
}
UINT16 EFIAPI IoRead16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return PortRead16(PortOf(Address));
}
UINT32 EFIAPI IoRead32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return PortRead32(PortOf(Address));
}
uint64_t EFIAPI IoRead64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return PortRead64(PortOf(Address));
}
VOID EFIAPI IoWrite8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT8 Data) {
  PortWrite8(PortOf(Address), Data);
}
VOID EFIAPI IoWrite16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT16 Data) {
  PortWrite16(PortOf(Address), Data);
}
VOID EFIAPI IoWrite32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT32 Data) {
  PortWrite32(PortOf(Address), Data);
}
VOID EFIAPI IoWrite64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT64 Data) {
  PortWrite64(PortOf(Address), Data);
}

UINT8 EFIAPI MemRead8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return *At<Mem8>(Address);
}
UINT16 EFIAPI MemRead16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return *At<Mem16>(Address);
}
UINT32 EFIAPI MemRead32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  return *At<Mem32>(Address);
}
uint64_t EFIAPI MemRead64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address) {
  // Separate statements on volatile data fix the order, low dword first. The two reads are not one
  // atomic access, so the halves can come from different moments if the location changes in
  // between. Low 0x11111111 and high 0x22222222 give 0x2222222211111111.
  uint64_t low = *At<Mem32>(Address);
  uint64_t high = *At<Mem32>(Address + 4);
  return low | (high << 32);
}
VOID EFIAPI MemWrite8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT8 Data) {
  *At<Mem8>(Address) = Data;
}
VOID EFIAPI MemWrite16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT16 Data) {
  *At<Mem16>(Address) = Data;
}
VOID EFIAPI MemWrite32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT32 Data) {
  *At<Mem32>(Address) = Data;
}
// Splits Data into two dword stores, the low half at Address and the high half at Address + 4; a
// device sees two writes, in that order.
VOID EFIAPI MemWrite64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT64 Data) {
  *At<Mem32>(Address) = (UINT32)Data;
  *At<Mem32>(Address + 4) = (UINT32)(Data >> 32);
}

namespace {

// Runs Move(size, Address, Buffer) Count times with the strides of Width. A Width above the
// last fill code has no element to move, so its Count rounds are skipped outright.
template <typename Move>
EFI_STATUS Repeat(EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer, Move move) {
  if (Width > EfiPeiCpuIoWidthFillUint64) return EFI_SUCCESS;
  // The low two bits of Width give the element size within each group of four: widths 2, 6 and 10
  // all give 1 << 2 = 4 bytes.
  UINT32 size = 1u << (Width & 3);
  // A zero stride keeps hitting one address, as a data register needs. Width 5 with Count 3 makes
  // three 2-byte accesses at Address, with the buffer at offsets 0, 2 and 4.
  UINT32 addressStride = (Width >= EfiPeiCpuIoWidthFifoUint8 && Width <= EfiPeiCpuIoWidthFifoUint64) ? 0 : size;
  // Fill widths reuse one element: width 10 with Count 3 uses Address + 0, + 4 and + 8 with the
  // same four buffer bytes.
  UINT32 bufferStride = Width >= EfiPeiCpuIoWidthFillUint8 ? 0 : size;
  UINT8* buffer = static_cast<UINT8*>(Buffer);
  // Count is in elements, not bytes, so the buffer needs Count x size bytes, or just one element
  // for fill widths. Count 0 touches neither side.
  for (UINTN i = 0; i < Count; ++i) {
    move(size, Address, buffer);
    Address += addressStride;
    buffer += bufferStride;
  }
  return EFI_SUCCESS;
}

}  // namespace

// Each element is read in full at its own size before Store copies it out. With a fill width each
// read overwrites the last, so the buffer ends up holding the final element.
EFI_STATUS EFIAPI MemRead(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                          EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Width, Address, Count, Buffer, [&](UINT32 size, UINT64 a, UINT8* b) {
    switch (size) {
      case 1: return Store(b, MemRead8(PeiServices, This, a));
      case 2: return Store(b, MemRead16(PeiServices, This, a));
      case 4: return Store(b, MemRead32(PeiServices, This, a));
      // Repeat passes only 1, 2, 4 or 8, so the default is the 8-byte case.
      default: return Store(b, MemRead64(PeiServices, This, a));
    }
  });
}

// The mirror of MemRead: Load takes the element from the buffer, which is only read here although
// its pointer is not const.
EFI_STATUS EFIAPI MemWrite(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                           EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Width, Address, Count, Buffer, [&](UINT32 size, UINT64 a, UINT8* b) {
    switch (size) {
      case 1: return MemWrite8(PeiServices, This, a, Load<UINT8>(b));
      case 2: return MemWrite16(PeiServices, This, a, Load<UINT16>(b));
      case 4: return MemWrite32(PeiServices, This, a, Load<UINT32>(b));
      default: return MemWrite64(PeiServices, This, a, Load<uint64_t>(b));
    }
  });
}

// Ports advance by the element size like memory addresses. To drain a data port use a FIFO width:
// width 5 with Count 256 reads 512 bytes from one port.
EFI_STATUS EFIAPI IoRead(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                         EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Width, Address, Count, Buffer, [&](UINT32 size, UINT64 a, UINT8* b) {
    switch (size) {
      case 1: return Store(b, IoRead8(PeiServices, This, a));
      case 2: return Store(b, IoRead16(PeiServices, This, a));
      case 4: return Store(b, IoRead32(PeiServices, This, a));
      default: return Store(b, IoRead64(PeiServices, This, a));
    }
  });
}

// FIFO widths send successive buffer elements to one port; fill widths send one element to
// successive ports.
EFI_STATUS EFIAPI IoWrite(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                          EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Width, Address, Count, Buffer, [&](UINT32 size, UINT64 a, UINT8* b) {
    switch (size) {
      case 1: return IoWrite8(PeiServices, This, a, Load<UINT8>(b));
      case 2: return IoWrite16(PeiServices, This, a, Load<UINT16>(b));
      case 4: return IoWrite32(PeiServices, This, a, Load<UINT32>(b));
      default: return IoWrite64(PeiServices, This, a, Load<uint64_t>(b));
    }
  });
}

}  // namespace cpu_io
