/*
 * Prepares a core record without a boot, passing the HOB buffer to SetUpRecord as temporary RAM.
 */
#include "tests/support/core_fixture.h"

#include "core/record_setup.h"
#include "tests/sim/machine.h"

namespace coretest {

CoreFixture::CoreFixture(size_t hobBytes)
    : hob_((hobBytes + 7) / 8), idt_(1 + (kIdtLimit + 1) / 8 + 1), private_(new CorePrivateData()) {
  IdtRegister idtr{kIdtLimit, (UINT32)(uintptr_t)IdtBase()};
  LoadIdtr(&idtr);
  sec_.DataSize = sizeof(sec_);
  sec_.PeiTemporaryRamBase = HobBuffer();
  sec_.PeiTemporaryRamSize = hob_.size() * 8;
  SetUpRecord(private_.get(), &sec_, nullptr);
}

CoreTest::CoreTest() {
  // Must come first, since the CoreFixture constructor loads the IDT register that Reset clears.
  sim::Machine::Get().Reset();
  core_ = std::make_unique<CoreFixture>();
}

EFI_GUID TestGuid(uint32_t n) { return EFI_GUID{n, 0x7E57, 0x4C0E, {0x9A, 0x11, 0xC0, 0x4E, 0x7E, 0x57, 0x00, 0x01}}; }

}  // namespace coretest
