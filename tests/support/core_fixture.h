// A live core record for host tests: set up as at first entry (services table, counters,
// hand-off table over a test buffer, services anchor below a test IDT), without any PPI
// installed and without dispatching.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/private_data.h"
#include "pi/sec_handoff.h"

namespace coretest {

class CoreFixture {
 public:
  // The hand-off table covers hobBytes of a test buffer; the IDT has 256 gates.
  explicit CoreFixture(size_t hobBytes = 256 * 1024);
  CoreFixture(const CoreFixture&) = delete;
  CoreFixture& operator=(const CoreFixture&) = delete;

  CorePrivateData* Private() { return private_.get(); }
  const EFI_PEI_SERVICES** PeiServices() { return ServicesOf(private_.get()); }
  EFI_HOB_HANDOFF_INFO_TABLE* Handoff() { return private_->HandoffHob; }
  EFI_SEC_PEI_HAND_OFF* Sec() { return &sec_; }
  uint8_t* HobBuffer() { return reinterpret_cast<uint8_t*>(hob_.data()); }
  uint8_t* IdtBase() { return reinterpret_cast<uint8_t*>(idt_.data()) + 8; }  // 4 free bytes below
  static constexpr uint16_t kIdtLimit = 256 * 8 - 1;

 private:
  std::vector<uint64_t> hob_;
  std::vector<uint64_t> idt_;
  EFI_SEC_PEI_HAND_OFF sec_{};
  std::unique_ptr<CorePrivateData> private_;
};

// A GoogleTest fixture holding a CoreFixture over a freshly reset simulated machine.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  CorePrivateData* P() { return core_->Private(); }
  const EFI_PEI_SERVICES** PS() { return core_->PeiServices(); }
  CoreFixture& Core() { return *core_; }

 private:
  std::unique_ptr<CoreFixture> core_;
};

// Distinct GUIDs for tests: n in Data1, a fixed tail that no PI GUID uses.
EFI_GUID TestGuid(uint32_t n);

}  // namespace coretest
