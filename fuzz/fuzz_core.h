// A live core record for the harnesses that need the services: set up as at first entry over
// a hand-off area of its own, with the services anchor below a test IDT; Install() adds
// permanent memory (executable, so that the Load File read routine's copy runs there).
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/install_memory.h"
#include "core/private_data.h"
#include "core/record_setup.h"
#include "core/processor.h"
#include "tests/sim/machine.h"

namespace fuzzcore {

class Core {
 public:
  static constexpr size_t kHobBytes = 64 * 1024;
  static constexpr size_t kMemoryBytes = 8 << 20;
  static constexpr uint16_t kIdtLimit = 256 * 8 - 1;

  Core() {
    sim::Machine::Get().Reset();
    IdtRegister idtr{kIdtLimit, (UINT32)(uintptr_t)(idt_.data() + 1)};
    LoadIdtr(&idtr);
  }

  // A fresh record as at first entry.
  const EFI_PEI_SERVICES** Start() {
    EFI_SEC_PEI_HAND_OFF sec{};
    sec.DataSize = sizeof sec;
    sec.PeiTemporaryRamBase = hob_.data();
    sec.PeiTemporaryRamSize = kHobBytes;
    SetUpRecord(&record, &sec, nullptr);
    return ServicesOf(&record);
  }

  // Permanent memory over the whole executable block; aborts when it is refused.
  void Install() {
    if (memory_ == nullptr) {
      void* p = mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) abort();
      memory_ = static_cast<uint8_t*>(p);
    }
    const EFI_PEI_SERVICES** ps = ServicesOf(&record);
    if (InstallPeiMemory(ps, (uintptr_t)memory_, kMemoryBytes) != EFI_SUCCESS) abort();
    record.MigrationDue = 0;
  }

  bool InMemory(uint64_t address, uint64_t length) const {
    uint64_t base = (uintptr_t)memory_;
    return address >= base && address - base <= kMemoryBytes && length <= kMemoryBytes - (address - base);
  }

  CorePrivateData record{};

 private:
  std::vector<uint64_t> hob_ = std::vector<uint64_t>(kHobBytes / 8);
  std::vector<uint64_t> idt_ = std::vector<uint64_t>(1 + (kIdtLimit + 1) / 8);
  uint8_t* memory_ = nullptr;
};

}  // namespace fuzzcore
