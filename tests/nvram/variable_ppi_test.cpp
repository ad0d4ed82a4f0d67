// The variable PPIs over the store at its fixed address: the instance record, one
// installation for both PPIs, identical lookups through both, the shared cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "nvram/nvram_store.h"
#include "nvram/variable_ppi.h"
#include "tests/nvram/store_fixture.h"
#include "tests/platform/fake_services.h"
#include "tests/sim/machine.h"

using namespace nvram_test;

namespace {

const NvramGeometry kBoard = {NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};

// The one block TestPool hands out; Install reads the instance record back from it.
alignas(8) UINT8 pool[64];
bool poolFails = false;

// Hands out the same block on each call, so a second installation would overwrite the first. The
// 0xCC fill shows up a field the installer leaves unset, such as a cursor that was not zeroed.
EFI_STATUS EFIAPI TestPool(const EFI_PEI_SERVICES**, UINTN size, VOID** buffer) {
  if (poolFails || size > sizeof(pool)) return EFI_OUT_OF_RESOURCES;
  std::memset(pool, 0xCC, sizeof(pool));
  *buffer = pool;
  return EFI_SUCCESS;
}

class VariablePpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // mapping.
    ASSERT_TRUE(flash.ok()) << "the store's address could not be mapped";
    poolFails = false;
    // FakeServices leaves this slot null, so it must be filled before InstallVariablePpis asks for
    // memory.
    fake.table().AllocatePool = TestPool;
    NvramStoreWriter w(kBoard, false, {});
    // The order of placing is the order TheCursorIsShared expects: Setup, Count, Third. The old
    // Count goes in ahead of the live one, so a lookup that took the first match whatever its
    // state would return 1 instead of 2.
    w.Place(Narrow(u"Setup", {0x5E, 0x70}, kSetupVendor));
    NvramRecordSpec superseded = Keyed(u"Count", {1, 0, 0, 0}, 0xFE);
    superseded.active = false;
    w.Place(superseded);
    w.Place(Keyed(u"Count", {2, 0, 0, 0}, 0xFE));
    w.Place(Var(u"Third", {3}));
    std::memcpy(flash.get(), w.Store().data(), w.Store().size());
  }
  // The instance is read from pool and not from a result of the installer, so the pointer is of
  // use only after an installation that succeeded.
  VariablePpiInstance* Install() {
    EXPECT_EQ(InstallVariablePpis(nullptr, fake.ps()), EFI_SUCCESS);
    return reinterpret_cast<VariablePpiInstance*>(pool);
  }
  sim::FixedMapping flash{NVRAM_STORE_BASE, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE};
  platform_test::FakeServices fake;
};

TEST_F(VariablePpiTest, OneInstallPublishesBothFromOneRecord) {
  VariablePpiInstance* v = Install();
  // The fake walks the list until a descriptor has the top flag bit: 0x10 on the first lets it go
  // on, 0x80000010 on the second ends it, so one call records two entries.
  ASSERT_EQ(fake.installed.size(), 2u);
  EXPECT_EQ(fake.installed[0], &v->Descriptors[0]);
  EXPECT_EQ(v->Descriptors[0].Flags, 0x00000010u);
  EXPECT_EQ(std::memcmp(v->Descriptors[0].Guid, &gEfiPeiReadOnlyVariable2PpiGuid, 16), 0);
  EXPECT_EQ(v->Descriptors[0].Ppi, pool);
  EXPECT_EQ(v->Descriptors[1].Flags, 0x80000010u);
  EXPECT_EQ(std::memcmp(v->Descriptors[1].Guid, &gEfiPeiReadOnlyVariablePpiGuid, 16), 0);
  EXPECT_EQ(v->Descriptors[1].Ppi, pool + 8);
  EXPECT_EQ(v->EnumerationCursor, 0u);
  EXPECT_EQ((void*)v->Variable2.GetVariable, (void*)v->Variable.GetVariable);
}

TEST_F(VariablePpiTest, InstallFailures) {
  poolFails = true;
  EXPECT_EQ(InstallVariablePpis(nullptr, fake.ps()), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(fake.installed.empty());
  // The pool must work again here, or the second call would fail before it reached InstallPpi.
  poolFails = false;
  fake.install_status = EFI_INVALID_PARAMETER;
  EXPECT_EQ(InstallVariablePpis(nullptr, fake.ps()), EFI_INVALID_PARAMETER);
}

// What one GetVariable call leaves behind. The defaulted comparison takes in the whole buffer, so
// bytes written past the returned size also count as a difference.
struct Result {
  EFI_STATUS status;
  UINT32 attributes;
  UINTN size;
  Bytes data;
  bool operator==(const Result& o) const = default;
};

TEST_F(VariablePpiTest, BothGetVariablesGiveTheSameBytes) {
  VariablePpiInstance* v = Install();
  struct Case {
    const char16_t* name;
    const EFI_GUID* guid;
    UINTN size;
    EFI_STATUS want;
  } cases[] = {{u"Setup", &kSetupVendor, 16, EFI_SUCCESS},   {u"Count", &kGlobal, 16, EFI_SUCCESS},
               {u"Count", &kVendor, 16, EFI_NOT_FOUND},      {u"Third", &kVendor, 0, EFI_BUFFER_TOO_SMALL},
               {u"", &kVendor, 16, EFI_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    Result r[2];
    for (int which = 0; which < 2; which++) {
      Result& out = r[which];
      // Both rounds start from the same fill, so bytes that neither call writes compare equal.
      out.data.assign(16, 0xEE);
      out.attributes = 0xA5A5;
      out.size = c.size;
      // Size 0 goes with a null buffer, the usual way to ask how much room the data needs.
      UINT8* data = c.size ? out.data.data() : nullptr;
      out.status = which == 0 ? v->Variable2.GetVariable(&v->Variable2, c.name, c.guid, &out.attributes, &out.size, data)
                              : v->Variable.GetVariable(nullptr, c.name, c.guid, &out.attributes, &out.size, data);
    }
    EXPECT_EQ(r[0].status, c.want) << (int)c.name[0];
    EXPECT_TRUE(r[0] == r[1]) << (int)c.name[0];
  }
  Bytes data(4);
  UINTN size = 4;
  ASSERT_EQ(v->Variable.GetVariable(nullptr, u"Count", &kGlobal, nullptr, &size, data.data()), EFI_SUCCESS);
  EXPECT_EQ(data, (Bytes{2, 0, 0, 0}));  // the live copy, not the superseded one
}

// Half-way through one PPI, on through the other; an empty name through either restarts.
TEST_F(VariablePpiTest, TheCursorIsShared) {
  VariablePpiInstance* v = Install();
  CHAR16 name[16] = {0};
  EFI_GUID g{};
  // Set once for the whole test. The three names have five letters each, so even a size cut down
  // to one name's 12 bytes, terminator included, still holds the next.
  UINTN size = sizeof(name);
  ASSERT_EQ(v->Variable2.NextVariableName(&v->Variable2, &size, name, &g), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Setup");
  ASSERT_EQ(v->Variable.GetNextVariableName(fake.ps(), &size, name, &g), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Count");
  EXPECT_EQ(std::memcmp(&g, &kGlobal, 16), 0);
  ASSERT_EQ(v->Variable2.NextVariableName(&v->Variable2, &size, name, &g), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Third");
  EXPECT_EQ(v->Variable.GetNextVariableName(fake.ps(), &size, name, &g), EFI_NOT_FOUND);
  name[0] = 0;
  ASSERT_EQ(v->Variable.GetNextVariableName(fake.ps(), &size, name, &g), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Setup");
  ASSERT_EQ(v->Variable2.NextVariableName(&v->Variable2, &size, name, &g), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Count");
  name[0] = 0;
  ASSERT_EQ(v->Variable2.NextVariableName(&v->Variable2, &size, name, &g), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Setup");
}

TEST_F(VariablePpiTest, OlderEnumerationWithoutThePiPpi) {
  CHAR16 name[16] = {u'x', 0};
  EFI_GUID g{};
  UINTN size = sizeof(name);
  // Nothing was installed in this test, so the fake's LocatePpi has no PPI to find, and the name
  // must stay as it was.
  EXPECT_EQ(VariablePpiGetNextVariableName(fake.ps(), &size, name, &g), EFI_NOT_FOUND);
  EXPECT_EQ(name[0], u'x');
  EXPECT_EQ(VariablePpiGetNextVariableName(nullptr, &size, name, &g), EFI_INVALID_PARAMETER);
}

// The store is read afresh on every call, so a change in flash shows at once.
TEST_F(VariablePpiTest, FlashChangesAreSeenByTheNextCall) {
  UINT32 size = 0;
  EXPECT_EQ(NvramStoreConfig.GetVariable(u"Third", &kVendor, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 1u);
  std::memset(flash.get(), 0xFF, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE);
  // The last call left 1 in size; it goes back to 0 so that the same question is asked of the
  // erased store.
  size = 0;
  EXPECT_EQ(NvramStoreConfig.GetVariable(u"Third", &kVendor, nullptr, &size, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(NvramStoreConfig.BlockCount, 6u);
  EXPECT_EQ(NvramStoreConfig.BlockSize, 0x10000u);
}

}  // namespace
