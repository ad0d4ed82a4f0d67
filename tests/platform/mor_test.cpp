// The memory-overwrite request, from the two variables to the platform's clear-memory flag.
#include <gtest/gtest.h>

#include <cstring>

#include "core/boot_mode.h"
#include "pi/boot_mode.h"
#include "pi/ppi/memory_clear.h"
#include "platform/mor.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace {

// The platform PPI: a pointer to its parameter record at byte 9, unaligned.
struct MemoryClearPpi {
  // The 4-byte alignment makes sure that byte 9 is off a 4-byte boundary, so the reader always
  // meets an unaligned pointer.
  alignas(4) UINT8 interface[16] = {};
  UINT8 record[0x80] = {};
  // Points into this same object, which therefore has to stay in place while the descriptor is
  // installed.
  EFI_PEI_PPI_DESCRIPTOR descriptor{0x80000010u, &gPlatformMemoryClearPpiGuid, interface};
  // Stores the record's address as 4 bytes, in bytes 9 to 12 of the interface; memcpy is used
  // because that place is unaligned.
  MemoryClearPpi() {
    UINT32 at = (UINT32)(uintptr_t)record;
    std::memcpy(interface + MEMORY_CLEAR_RECORD_POINTER_OFFSET, &at, 4);
  }
  UINT8 flag() const { return record[MEMORY_CLEAR_FLAG_OFFSET]; }
};

// The variables and the platform PPI are members because InstallPpi is handed pointers into them,
// so they have to outlive the calls in a test.
class MorTest : public coretest::CoreTest {
 protected:
  // A failed ASSERT_EQ leaves only this helper; the calling test is marked failed but goes on.
  void Install(EFI_PEI_PPI_DESCRIPTOR* d) { ASSERT_EQ((*PS())->InstallPpi(PS(), d), EFI_SUCCESS); }
  coretest::HostVariables variables;
  MemoryClearPpi platform;
};

struct MorCase {
  const char* what;
  std::vector<uint8_t> control, zq;  // empty: variable absent
  bool requested;
};

// Either variable is enough, but only if it is exactly one byte long and that byte is exactly
// 0x01. Value 0x11 has bit 0 set and still does not count, nor does 0x01 followed by a second
// byte.
TEST_F(MorTest, OnlyTheSingleByteOneRequests) {
  const MorCase cases[] = {
      {"control 0x01", {0x01}, {}, true},
      {"control 0x11 (with auto-detect)", {0x11}, {}, false},
      {"ZqMor 1 alone", {}, {0x01}, true},
      {"ZqMor 1, control 0", {0x00}, {0x01}, true},
      {"both 0", {0x00}, {0x00}, false},
      {"control two bytes", {0x01, 0x00}, {}, false},
      {"ZqMor two bytes, control 0x11", {0x11}, {0x01, 0x01}, false},
      {"neither", {}, {}, false},
  };
  for (const MorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own variables and core, so no variable PPI or read log from an earlier row
    // can affect it.
    coretest::HostVariables vars;
    if (!c.control.empty()) vars.Set(u"MemoryOverwriteRequestControl", gMemoryOverwriteControlGuid, c.control);
    if (!c.zq.empty()) vars.Set(u"ZqMor", gMorVendorGuid, c.zq);
    coretest::CoreFixture core;
    auto ps = core.PeiServices();
    ASSERT_EQ((*ps)->InstallPpi(ps, vars.Descriptor()), EFI_SUCCESS);
    EXPECT_EQ(MemoryOverwriteRequested(ps), c.requested);
    // ZqMor comes first, and a 1 found there does not cut the reading short.
    EXPECT_EQ(vars.reads, (std::vector<std::u16string>{u"ZqMor", u"MemoryOverwriteRequestControl"}))
        << "both variables are always read";
  }
}

// With no PPI to read variables through, the answer is false rather than an error.
TEST_F(MorTest, NoVariablePpiIsNoRequest) { EXPECT_FALSE(MemoryOverwriteRequested(PS())); }

// Registration only arms the callback. The variables are read and the flag written while the
// platform PPI is being installed.
TEST_F(MorTest, FlagIsSetWhenThePlatformPpiArrives) {
  variables.Set(u"MemoryOverwriteRequestControl", gMemoryOverwriteControlGuid, {0x01});
  Install(variables.Descriptor());
  EXPECT_EQ(InstallMorNotify(nullptr, PS()), EFI_SUCCESS);
  EXPECT_TRUE(variables.reads.empty()) << "nothing happens before the platform PPI";
  Install(&platform.descriptor);
  EXPECT_EQ(platform.flag(), 1);
}

// The reverse order: the callback runs within the registration call, so the flag is set as soon as
// that returns.
TEST_F(MorTest, PlatformPpiInstalledFirstIsServedAtRegistration) {
  variables.Set(u"ZqMor", gMorVendorGuid, {0x01});
  Install(variables.Descriptor());
  Install(&platform.descriptor);
  EXPECT_EQ(InstallMorNotify(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(platform.flag(), 1);
}

TEST_F(MorTest, NothingOnS3Resume) {
  variables.Set(u"MemoryOverwriteRequestControl", gMemoryOverwriteControlGuid, {0x01});
  Install(variables.Descriptor());
  // The boot mode is set before registration and before the platform PPI arrives. The request
  // variable is 1, so only the resume mode can keep the flag at 0.
  ASSERT_EQ(SetBootMode(PS(), EFI_BOOT_ON_S3_RESUME), EFI_SUCCESS);
  InstallMorNotify(nullptr, PS());
  Install(&platform.descriptor);
  EXPECT_EQ(platform.flag(), 0);
  EXPECT_TRUE(variables.reads.empty()) << "neither variable is read on S3";
}

TEST_F(MorTest, NoRequestLeavesTheRecordAlone) {
  variables.Set(u"MemoryOverwriteRequestControl", gMemoryOverwriteControlGuid, {0x11});
  Install(variables.Descriptor());
  InstallMorNotify(nullptr, PS());
  // Filled just before the callback can run, so both a stored 1 and a cleared flag would show. The
  // record pointer lies in the interface, not in the record, and stays valid.
  std::memset(platform.record, 0xA5, sizeof(platform.record));
  Install(&platform.descriptor);
  for (UINT8 b : platform.record) ASSERT_EQ(b, 0xA5);
}

// A platform PPI that carries no record (null pointer) is not written through.
TEST_F(MorTest, NullRecordPointerIsNotWrittenThrough) {
  // The request is present, so only the null pointer can stop the write.
  variables.Set(u"ZqMor", gMorVendorGuid, {0x01});
  Install(variables.Descriptor());
  UINT8 interface[16] = {};
  EFI_PEI_PPI_DESCRIPTOR d{0x80000010u, &gPlatformMemoryClearPpiGuid, interface};
  Install(&d);
  // No notification was registered in this test, so the callback is called by hand. It finds the
  // interface through its third argument, and a missing record still counts as success.
  EXPECT_EQ(OnPlatformMorPpi(PS(), nullptr, interface), EFI_SUCCESS);
}

}  // namespace
