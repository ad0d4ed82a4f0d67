// The simulated machine and its implementation of the processor seam.
#include "tests/sim/machine.h"

#include <setjmp.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

// The resume point of the innermost RunUntilHalt, null when none is active. The result travels
// through g_result because longjmp can carry only an int.
jmp_buf* g_halt_target = nullptr;
RunResult g_result;

}  // namespace

Machine& Machine::Get() {
  static Machine m;
  return m;
}

// Drops the attachments along with the state. Devices are not owned and keep their own contents,
// so they have to be attached again.
void Machine::Reset() { *this = Machine(); }

void Machine::Attach(uint16_t first, uint16_t last, Device* dev) { ranges_.push_back({first, last, dev}); }

void Machine::AttachMmio(uint32_t first, uint32_t last, MmioDevice* dev) { mmio_.push_back({first, last, dev}); }

MmioDevice* Machine::MmioAt(uintptr_t address) {
  for (auto it = mmio_.rbegin(); it != mmio_.rend(); ++it) {
    if (address >= it->first && address <= it->last) return it->dev;
  }
  return nullptr;
}

uint32_t Machine::MmioRead(uintptr_t address, uint8_t width) {
  if (MmioDevice* dev = MmioAt(address)) return dev->Read((uint32_t)address, width);
  // No device claims the address, so it is dereferenced as it stands and must be mapped in the
  // test process, for instance by a FixedMapping. Widths other than 1 read four bytes.
  if (width == 1) return *reinterpret_cast<volatile uint8_t*>(address);
  return *reinterpret_cast<volatile uint32_t*>(address);
}

void Machine::MmioWrite(uintptr_t address, uint8_t width, uint32_t value) {
  if (MmioDevice* dev = MmioAt(address)) return dev->Write((uint32_t)address, width, value);
  if (width == 1) {
    *reinterpret_cast<volatile uint8_t*>(address) = (uint8_t)value;
  } else {
    *reinterpret_cast<volatile uint32_t*>(address) = value;
  }
}

// Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 4 is a separate case because shifting a
// 32-bit value by 32 is undefined.
static uint32_t WidthMask(uint8_t width) { return width >= 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1); }

uint32_t Machine::IoRead(uint16_t port, uint8_t width) {
  uint32_t value = WidthMask(width);  // nothing decodes the port: the bus floats high
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    if (port >= it->first && port <= it->last) {
      value = it->dev->Read(port, width) & WidthMask(width);
      break;
    }
  }
  if (tracing) trace.push_back(In(port, width, value));
  return value;
}

void Machine::IoWrite(uint16_t port, uint8_t width, uint32_t value) {
  value &= WidthMask(width);
  // Recorded before the device sees it, and even when no device decodes the port, so the trace
  // shows what the code tried to write.
  if (tracing) trace.push_back(Out(port, width, value));
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    if (port >= it->first && port <= it->last) {
      it->dev->Write(port, width, value);
      return;
    }
  }
}

// EndRun comes back here by longjmp, which makes setjmp return a second time, now with 1. The
// outer target is put back on both paths, so runs can nest and a halt ends just the innermost one.
// The local outer is set before setjmp and not changed afterwards, so it still holds its value
// after the jump.
RunResult RunUntilHalt(const std::function<void()>& fn) {
  jmp_buf target;
  jmp_buf* outer = g_halt_target;
  g_halt_target = &target;
  if (setjmp(target) == 0) {
    fn();
    g_halt_target = outer;
    return RunResult{RunResult::Returned, {}};
  }
  g_halt_target = outer;
  return g_result;
}

[[noreturn]] static void EndRun(const RunResult& r) {
  // Without an active run there is nowhere to jump, and this function must not return.
  if (!g_halt_target) {
    std::fprintf(stderr, "sim: processor halted outside RunUntilHalt\n");
    std::abort();
  }
  // Copied before the jump, since r may refer to an object in a frame that the jump discards.
  g_result = r;
  longjmp(*g_halt_target, 1);
}

FixedMapping::FixedMapping(uintptr_t address, size_t size) : size_(size) {
  void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // MAP_FIXED_NOREPLACE makes mmap fail rather than replace an existing mapping. On failure ptr_
  // stays null, so callers must check ok() before using the range.
  if (p != MAP_FAILED && reinterpret_cast<uintptr_t>(p) == address) {
    ptr_ = p;
  } else if (p != MAP_FAILED) {
    munmap(p, size);  // an old kernel took the address as a hint only
  }
}

FixedMapping::~FixedMapping() {
  if (ptr_) munmap(ptr_, size_);
}

}  // namespace sim

using sim::Machine;

extern "C" {

UINT8 PortRead8(UINT16 Port) { return (UINT8)Machine::Get().IoRead(Port, 1); }
UINT16 PortRead16(UINT16 Port) { return (UINT16)Machine::Get().IoRead(Port, 2); }
UINT32 PortRead32(UINT16 Port) { return Machine::Get().IoRead(Port, 4); }
void PortWrite8(UINT16 Port, UINT8 Value) { Machine::Get().IoWrite(Port, 1, Value); }
void PortWrite16(UINT16 Port, UINT16 Value) { Machine::Get().IoWrite(Port, 2, Value); }
void PortWrite32(UINT16 Port, UINT32 Value) { Machine::Get().IoWrite(Port, 4, Value); }
void PortWriteString8(UINT16 Port, const UINT8* Bytes, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) Machine::Get().IoWrite(Port, 1, Bytes[i]);
}

void PortReadString8(UINT16 Port, UINT8* Bytes, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) Bytes[i] = (UINT8)Machine::Get().IoRead(Port, 1);
}

void PortWriteIndexed8(UINT16 IndexPort, UINT8 FirstIndex, const UINT8* Values, UINTN Stride, UINTN Count) {
  // The data port is taken to be IndexPort + 1. With FirstIndex 0x30, Stride 2 and Count 2, index
  // 0x30 gets Values[0] and index 0x31 gets Values[2].
  for (UINTN i = 0; i < Count; ++i) {
    Machine::Get().IoWrite(IndexPort, 1, (UINT8)(FirstIndex + i));
    Machine::Get().IoWrite((UINT16)(IndexPort + 1), 1, Values[i * Stride]);
  }
}

UINT64 ReadMsr(UINT32 Index) {
  auto& m = Machine::Get().msrs;
  auto it = m.find(Index);
  return it == m.end() ? 0 : it->second;
}

void WriteMsr(UINT32 Index, UINT64 Value) { Machine::Get().msrs[Index] = Value; }

void ReadCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  auto& c = Machine::Get().cpuid;
  // Ecx carries the subleaf in and a result out, so it must not be null, while the other pointers
  // may be. A leaf missing from the table reads as zeros.
  auto it = c.find({Leaf, *Ecx});
  sim::CpuidResult r = it == c.end() ? sim::CpuidResult{0, 0, 0, 0} : it->second;
  if (Eax) *Eax = r.Eax;
  if (Ebx) *Ebx = r.Ebx;
  *Ecx = r.Ecx;
  if (Edx) *Edx = r.Edx;
}

UINT64 ReadTsc() {
  Machine& m = Machine::Get();
  // Returns the value before the increment, so a wait loop that does nothing but read the counter
  // still makes progress.
  return m.tsc_stopped ? m.tsc : m.tsc++;
}

UINT8 MmioRead8(UINTN Address) { return (UINT8)Machine::Get().MmioRead(Address, 1); }
UINT32 MmioRead32(UINTN Address) { return Machine::Get().MmioRead(Address, 4); }
void MmioWrite8(UINTN Address, UINT8 Value) { Machine::Get().MmioWrite(Address, 1, Value); }
void MmioWrite32(UINTN Address, UINT32 Value) { Machine::Get().MmioWrite(Address, 4, Value); }

void LoadIdtr(const IdtRegister* Idtr) { Machine::Get().idtr = *Idtr; }
void StoreIdtr(IdtRegister* Idtr) { *Idtr = Machine::Get().idtr; }

UINT32 ReadCr0() { return Machine::Get().cr0; }
void WriteCr0(UINT32 Value) { Machine::Get().cr0 = Value; }
UINT32 ReadCr3() { return Machine::Get().cr3; }
void WriteCr3(UINT32 Value) { Machine::Get().cr3 = Value; }
UINT32 ReadCr4() { return Machine::Get().cr4; }
void WriteCr4(UINT32 Value) { Machine::Get().cr4 = Value; }

[[noreturn]] void HaltProcessor() { sim::EndRun({sim::RunResult::Halted, {}}); }

// The register writes of the switch take effect (CR3, CR4 |= PAE|OSFXSR|OSXMMEXCPT,
// EFER.LME, CR0.PG) and are recorded with the jump; the 64-bit call itself does not happen.
[[noreturn]] void SwitchToLongModeAndCall(UINT32 PageTables, UINT32 EntryPoint, UINT32 HobList) {
  Machine& m = Machine::Get();
  m.cr3 = PageTables;
  m.cr4 |= 0x620u;
  m.msrs[0xC0000080u] |= 0x100u;
  m.cr0 |= 0x80000000u;
  // Captured after the updates above. They only OR bits in, so whatever else the code under test
  // had set shows in the recorded values.
  sim::LongModeJump j{PageTables, EntryPoint, HobList, m.cr0, m.cr3, m.cr4, m.msrs[0xC0000080u]};
  sim::EndRun({sim::RunResult::LongMode, j});
}

// A real stack switch: host tests run the re-entered core on the new stack, as the
// firmware does. Recorded first so that tests can check the stack top.
void SimSwitchStack(StackSwitchRoutine, VOID*, VOID*, VOID*, VOID*);
void SwitchToNewStack(StackSwitchRoutine Routine, VOID* Arg1, VOID* Arg2, VOID* Arg3, VOID* NewStackTop) {
  Machine::Get().stack_switches.push_back({reinterpret_cast<void*>(Routine), NewStackTop});
  SimSwitchStack(Routine, Arg1, Arg2, Arg3, NewStackTop);
}

}  // extern "C"

// After the saved %ebp and the return address, Routine is at 8(%ebp), the three arguments at 12 to
// 20 and the new stack top at 24. The top is rounded down to 16 bytes; the 4 bytes of padding and
// three 4-byte pushes make 16, so the stack is aligned at the call. A top of 0x8000 leaves %esp at
// 0x7FF0 there. %ebp still points into the old stack, which is how execution gets back to it if
// Routine returns.
__asm__(R"(
  .text
  .globl SimSwitchStack
  .type SimSwitchStack, @function
SimSwitchStack:
  pushl %ebp
  movl  %esp, %ebp
  movl  24(%ebp), %esp
  andl  $-16, %esp
  subl  $4, %esp
  pushl 20(%ebp)
  pushl 16(%ebp)
  pushl 12(%ebp)
  calll *8(%ebp)
  movl  %ebp, %esp
  popl  %ebp
  retl
)");
