// CPU I/O members. Memory is reached through volatile pointers so that every element is one
// access of its own size, as device registers need; the caller's buffer may be unaligned.
#include "platform/cpu_io_access.h"

#include "core/mem.h"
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

// The four repeated members are one loop: which space, which way.
enum class Space : UINT8 { Memory, Io };

UINT64 ReadOne(Space Where, UINT32 Size, UINT64 Address) {
  const bool io = Where == Space::Io;
  switch (Size) {
    case 1: return io ? IoRead8(nullptr, nullptr, Address) : MemRead8(nullptr, nullptr, Address);
    case 2: return io ? IoRead16(nullptr, nullptr, Address) : MemRead16(nullptr, nullptr, Address);
    case 4: return io ? IoRead32(nullptr, nullptr, Address) : MemRead32(nullptr, nullptr, Address);
    default: return io ? IoRead64(nullptr, nullptr, Address) : MemRead64(nullptr, nullptr, Address);
  }
}

void WriteOne(Space Where, UINT32 Size, UINT64 Address, UINT64 Value) {
  const bool io = Where == Space::Io;
  switch (Size) {
    case 1: return io ? IoWrite8(nullptr, nullptr, Address, (UINT8)Value) : MemWrite8(nullptr, nullptr, Address, (UINT8)Value);
    case 2: return io ? IoWrite16(nullptr, nullptr, Address, (UINT16)Value) : MemWrite16(nullptr, nullptr, Address, (UINT16)Value);
    case 4: return io ? IoWrite32(nullptr, nullptr, Address, (UINT32)Value) : MemWrite32(nullptr, nullptr, Address, (UINT32)Value);
    default: return io ? IoWrite64(nullptr, nullptr, Address, Value) : MemWrite64(nullptr, nullptr, Address, Value);
  }
}

// Count elements with the strides of Width, each one access of its size; the buffer's bytes
// are little-endian and may be unaligned. A Width above the last fill code has no element to
// move, so its Count rounds are skipped outright.
EFI_STATUS Repeat(Space Where, bool Write, EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer) {
  if (Width > EfiPeiCpuIoWidthFillUint64) return EFI_SUCCESS;
  UINT32 size = 1u << (Width & 3);
  UINT32 addressStride = (Width >= EfiPeiCpuIoWidthFifoUint8 && Width <= EfiPeiCpuIoWidthFifoUint64) ? 0 : size;
  UINT32 bufferStride = Width >= EfiPeiCpuIoWidthFillUint8 ? 0 : size;
  UINT8* buffer = static_cast<UINT8*>(Buffer);
  for (UINTN i = 0; i < Count; ++i) {
    // The processor is little-endian: an element's low bytes are the value's first ones.
    UINT64 value = 0;
    if (Write) {
      CopyMem(&value, buffer, size);
      WriteOne(Where, size, Address, value);
    } else {
      value = ReadOne(Where, size, Address);
      CopyMem(buffer, &value, size);
    }
    Address += addressStride;
    buffer += bufferStride;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI MemRead(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, EFI_PEI_CPU_IO_PPI_WIDTH Width,
                          UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Space::Memory, false, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI MemWrite(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, EFI_PEI_CPU_IO_PPI_WIDTH Width,
                           UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Space::Memory, true, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI IoRead(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, EFI_PEI_CPU_IO_PPI_WIDTH Width,
                         UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Space::Io, false, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI IoWrite(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, EFI_PEI_CPU_IO_PPI_WIDTH Width,
                          UINT64 Address, UINTN Count, VOID* Buffer) {
  return Repeat(Space::Io, true, Width, Address, Count, Buffer);
}

}  // namespace cpu_io
