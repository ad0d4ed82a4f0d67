// The simulated machine behind the processor seam in host tests.
//
// Port I/O goes to device models attached by port range and is recorded, in order, in a
// trace that tests assert on. MSRs, CPUID leaves, the IDT register and the control
// registers are plain state. Halts and the long-mode jump end the run and come back to
// the test through RunUntilHalt instead of taking effect.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "core/processor.h"

namespace sim {

struct IoAccess {
  uint16_t Port;
  uint8_t Width;  // bytes: 1, 2 or 4
  bool Write;
  uint32_t Value;
  bool operator==(const IoAccess& o) const {
    return Port == o.Port && Width == o.Width && Write == o.Write && Value == o.Value;
  }
};

// Shorthands for expected traces.
inline IoAccess In(uint16_t port, uint8_t width, uint32_t value) { return {port, width, false, value}; }
inline IoAccess Out(uint16_t port, uint8_t width, uint32_t value) { return {port, width, true, value}; }

class Device {
 public:
  virtual ~Device() = default;
  virtual uint32_t Read(uint16_t port, uint8_t width) = 0;
  virtual void Write(uint16_t port, uint8_t width, uint32_t value) = 0;
};

// A memory-mapped device: Address is absolute, Width 1 or 4.
class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  virtual uint32_t Read(uint32_t address, uint8_t width) = 0;
  virtual void Write(uint32_t address, uint8_t width, uint32_t value) = 0;
};

struct CpuidResult {
  uint32_t Eax, Ebx, Ecx, Edx;
};

struct LongModeJump {
  uint32_t PageTables, EntryPoint, HobList;
  uint32_t Cr0, Cr3, Cr4;
  uint64_t Efer;
};

struct StackSwitch {
  void* Routine;
  void* NewStackTop;
};

struct RunResult {
  enum Kind { Returned, Halted, LongMode } How;
  LongModeJump Jump;  // valid when How == LongMode
};

class Machine {
 public:
  static Machine& Get();

  // Back to power-on: no devices, empty trace, cleared registers and tables.
  void Reset();

  // Ports [first, last] go to dev (not owned). Later attachments win on overlap.
  void Attach(uint16_t first, uint16_t last, Device* dev);

  uint32_t IoRead(uint16_t port, uint8_t width);
  void IoWrite(uint16_t port, uint8_t width, uint32_t value);

  // Addresses [first, last] go to dev (not owned); other MMIO accesses are plain memory.
  void AttachMmio(uint32_t first, uint32_t last, MmioDevice* dev);
  uint32_t MmioRead(uintptr_t address, uint8_t width);
  void MmioWrite(uintptr_t address, uint8_t width, uint32_t value);

  std::vector<IoAccess> trace;
  bool tracing = true;  // harnesses that make millions of accesses turn the trace off
  std::map<uint32_t, uint64_t> msrs;
  std::map<std::pair<uint32_t, uint32_t>, CpuidResult> cpuid;  // (leaf, subleaf)
  IdtRegister idtr{};
  uint32_t cr0 = 0, cr3 = 0, cr4 = 0;
  uint64_t tsc = 0;  // advances by one on every read, and by what devices add
  bool tsc_stopped = false;  // a time-stamp counter that never advances
  std::vector<StackSwitch> stack_switches;

 private:
  struct Range {
    uint16_t first, last;
    Device* dev;
  };
  std::vector<Range> ranges_;
  struct MmioRange {
    uint32_t first, last;
    MmioDevice* dev;
  };
  std::vector<MmioRange> mmio_;
  MmioDevice* MmioAt(uintptr_t address);
};

// Runs fn until it returns, halts the processor or jumps to long mode.
RunResult RunUntilHalt(const std::function<void()>& fn);

// A fixed physical address range mapped for real in the 32-bit test process.
class FixedMapping {
 public:
  FixedMapping(uintptr_t address, size_t size);
  ~FixedMapping();
  FixedMapping(const FixedMapping&) = delete;
  FixedMapping& operator=(const FixedMapping&) = delete;
  void* get() const { return ptr_; }
  bool ok() const { return ptr_ != nullptr; }

 private:
  void* ptr_ = nullptr;
  size_t size_ = 0;
};

// Records every byte written to the POST checkpoint port.
class PostCodeRecorder : public Device {
 public:
  uint32_t Read(uint16_t, uint8_t) override { return 0xFF; }
  void Write(uint16_t, uint8_t, uint32_t value) override { codes.push_back((uint8_t)value); }
  std::vector<uint8_t> codes;
};

}  // namespace sim
