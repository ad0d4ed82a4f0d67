// The move into permanent memory: stack carving, the copied list and its hand-off fields,
// the stack record, the PPI-table rebasing, and a second installation.
#include <gtest/gtest.h>

#include <vector>

#include "core/install_memory.h"
#include "core/ppi_database.h"
#include "pi/ppi/progress_code.h"
#include "tests/core/guard_page.h"
#include "tests/support/core_fixture.h"

using coretest::CoreTest;
using coretest::TestGuid;

namespace {

uint64_t Addr(const void* p) { return (uint64_t)(uintptr_t)p; }

class InstallMemoryTest : public CoreTest {
 protected:
  // Permanent memory for the test, 4 KiB aligned.
  uint8_t* Memory(size_t bytes) {
    ram.assign(bytes / 8 + 512, 0);
    return reinterpret_cast<uint8_t*>((Addr(ram.data()) + 0xFFF) & ~0xFFFull);
  }
  template <typename T>
  T* Pool() {
    VOID* p = nullptr;
    EXPECT_EQ((*PS())->AllocatePool(PS(), sizeof(T), &p), EFI_SUCCESS);
    return static_cast<T*>(p);
  }
  std::vector<uint64_t> ram;
};

TEST_F(InstallMemoryTest, StackThenCopiedListThenFreeMemory) {
  struct Case {
    uint64_t length, stack;
  } cases[] = {{0x300000, 0x100000}, {0x100000, 0x80000}, {0x2000, 0x1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    coretest::CoreFixture core;
    const EFI_PEI_SERVICES** ps = core.PeiServices();
    VOID* guidHob = nullptr;
    ASSERT_EQ((*ps)->CreateHob(ps, EFI_HOB_TYPE_GUID_EXTENSION, 40, &guidHob), EFI_SUCCESS);
    memset((uint8_t*)guidHob + 8, 0x5A, 32);
    (*ps)->SetBootMode(ps, 0x11);
    EFI_HOB_HANDOFF_INFO_TABLE* old = core.Handoff();
    const uint64_t oldStart = Addr(old), oldEnd = old->EfiEndOfHobList, oldBottom = old->EfiFreeMemoryBottom;
    std::vector<uint8_t> before((uint8_t*)old, (uint8_t*)(uintptr_t)oldBottom);

    uint8_t* mem = Memory(c.length);
    core.Private()->LoadedImageDescriptor = nullptr;  // its pool allocation failed: nothing to move
    ASSERT_EQ((*ps)->InstallPeiMemory(ps, Addr(mem), c.length), EFI_SUCCESS);

    CorePrivateData* p = core.Private();
    EXPECT_EQ(p->LoadedImageDescriptor, nullptr);
    EXPECT_EQ(p->MigrationDue, 1);
    EXPECT_EQ(p->PermanentMemoryReady, 1);
    EXPECT_EQ(p->PermanentMemoryBase, Addr(mem));
    EXPECT_EQ(p->NewStackSize, c.stack);
    const EFI_HOB_HANDOFF_INFO_TABLE* h = p->HandoffHob;
    ASSERT_EQ(Addr(h), Addr(mem) + c.stack);
    VOID* list = nullptr;
    (*ps)->GetHobList(ps, &list);
    EXPECT_EQ(list, h);

    // Everything past the hand-off fields that changed came over byte for byte.
    EXPECT_EQ(memcmp((uint8_t*)h + 56, before.data() + 56, before.size() - 56 - 8), 0);
    EXPECT_EQ(h->BootMode, 0x11u);
    EXPECT_EQ(h->Version, 9u);
    EXPECT_EQ(h->EfiMemoryBottom, Addr(mem));
    EXPECT_EQ(h->EfiMemoryTop, Addr(mem) + c.length);
    EXPECT_EQ(h->EfiFreeMemoryTop, Addr(mem) + c.length);
    // The stack record was appended to the moved list.
    const uint64_t stackHob = Addr(h) + (oldEnd - oldStart);
    EXPECT_EQ(h->EfiEndOfHobList, stackHob + 48);
    EXPECT_EQ(h->EfiFreeMemoryBottom, Addr(h) + (oldBottom - oldStart) + 48);
    const auto* s = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION_STACK*>((uintptr_t)stackHob);
    EXPECT_EQ(s->Header.HobType, EFI_HOB_TYPE_MEMORY_ALLOCATION);
    EXPECT_EQ(memcmp(&s->AllocDescriptor.Name, &gEfiHobMemoryAllocStackGuid, 16), 0);
    EXPECT_EQ(s->AllocDescriptor.MemoryBaseAddress, Addr(mem));
    EXPECT_EQ(s->AllocDescriptor.MemoryLength, c.stack);
    EXPECT_EQ(s->AllocDescriptor.MemoryType, EfiLoaderData);
    // The old list stays readable where it was.
    EXPECT_EQ(memcmp(old, before.data(), before.size()), 0);
  }
}

EFI_STATUS EFIAPI NeverCalled(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) { return EFI_SUCCESS; }

TEST_F(InstallMemoryTest, PointersIntoTheOldListFollowIt) {
  // In pool: a descriptor with its GUID and interface in pool too.
  auto* pooled = Pool<EFI_PEI_PPI_DESCRIPTOR>();
  auto* pooledGuid = Pool<EFI_GUID>();
  auto* pooledPpi = Pool<uint32_t>();
  *pooledGuid = TestGuid(1);
  *pooledPpi = 0xC0FFEE;
  *pooled = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, pooledGuid, pooledPpi};
  // Elsewhere (flash, stack): the descriptor, and everything it points to, stays.
  static const EFI_GUID flashGuid = TestGuid(2);
  static EFI_PEI_PPI_DESCRIPTOR flash = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                         &flashGuid, nullptr};
  flash.Ppi = Pool<uint32_t>();
  // In pool, naming a GUID in flash.
  auto* mixed = Pool<EFI_PEI_PPI_DESCRIPTOR>();
  *mixed = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &flashGuid, nullptr};
  // A notification in pool: descriptor and GUID move, the routine is code and stays.
  auto* notify = Pool<EFI_PEI_NOTIFY_DESCRIPTOR>();
  auto* notifyGuid = Pool<EFI_GUID>();
  *notifyGuid = TestGuid(3);
  *notify = {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, notifyGuid, NeverCalled};
  ASSERT_EQ(InstallPpi(PS(), pooled), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), &flash), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), mixed), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), pooled), EFI_SUCCESS);  // one descriptor in two slots moves once
  ASSERT_EQ(NotifyPpi(PS(), notify), EFI_SUCCESS);
  auto* loaded = Pool<EFI_PEI_PPI_DESCRIPTOR>();
  P()->LoadedImageDescriptor = loaded;
  VOID* flashPpi = flash.Ppi;

  const uint64_t oldStart = Addr(Core().Handoff());
  uint8_t* mem = Memory(0x40000);
  ASSERT_EQ((*PS())->InstallPeiMemory(PS(), Addr(mem), 0x40000), EFI_SUCCESS);
  const uintptr_t delta = (uintptr_t)(Addr(P()->HandoffHob) - oldStart);
  auto moved = [delta](const void* p) { return (const void*)((uintptr_t)p + delta); };

  const EFI_PEI_PPI_DESCRIPTOR* m = P()->PpiSlots[0].Ppi;
  EXPECT_EQ(m, moved(pooled));
  EXPECT_EQ(m->Guid, moved(pooledGuid));
  EXPECT_EQ(m->Ppi, moved(pooledPpi));
  EXPECT_EQ(*static_cast<uint32_t*>(m->Ppi), 0xC0FFEEu);
  EXPECT_EQ(P()->PpiSlots[3].Ppi, m);
  EXPECT_EQ(P()->PpiSlots[1].Ppi, &flash);
  EXPECT_EQ(flash.Guid, &flashGuid);
  EXPECT_EQ(flash.Ppi, flashPpi);
  EXPECT_EQ(P()->PpiSlots[2].Ppi, moved(mixed));
  EXPECT_EQ(P()->PpiSlots[2].Ppi->Guid, &flashGuid);
  const EFI_PEI_NOTIFY_DESCRIPTOR* n = P()->PpiSlots[127].Notify;
  EXPECT_EQ(n, moved(notify));
  EXPECT_EQ(n->Guid, moved(notifyGuid));
  EXPECT_EQ((void*)n->Notify, (void*)NeverCalled);
  EXPECT_EQ(P()->LoadedImageDescriptor, moved(loaded));

  // Lookups now land in permanent memory.
  VOID* ppi = nullptr;
  const EFI_GUID g1 = TestGuid(1);
  ASSERT_EQ(LocatePpi(PS(), &g1, 0, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, moved(pooledPpi));
}

// The copied list ends at the old free-memory bottom: a descriptor lying exactly there was
// never part of it, so it stays, and so does an interface pointer to it from a descriptor
// that moves.
TEST_F(InstallMemoryTest, DescriptorAtTheOldFreeMemoryBottomStays) {
  EFI_HOB_HANDOFF_INFO_TABLE* old = Core().Handoff();
  auto* inList = Pool<EFI_PEI_PPI_DESCRIPTOR>();
  auto* bottom = reinterpret_cast<uint8_t*>((uintptr_t)old->EfiFreeMemoryBottom);
  // In free memory from the bottom on: a descriptor, the GUID it names, a notification.
  auto* atBottom = reinterpret_cast<EFI_PEI_PPI_DESCRIPTOR*>(bottom);
  auto* guid = reinterpret_cast<EFI_GUID*>(bottom + 16);
  auto* notify = reinterpret_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(bottom + 32);
  static uint32_t ppi = 0x5A5A;
  static const EFI_GUID other = TestGuid(8);
  *guid = TestGuid(7);
  *atBottom = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, guid, &ppi};
  *inList = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &other, atBottom};
  *notify = {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, guid, NeverCalled};
  ASSERT_EQ(InstallPpi(PS(), inList), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), atBottom), EFI_SUCCESS);
  ASSERT_EQ(NotifyPpi(PS(), notify), EFI_SUCCESS);

  const uint64_t oldStart = Addr(old);
  uint8_t* mem = Memory(0x40000);
  ASSERT_EQ((*PS())->InstallPeiMemory(PS(), Addr(mem), 0x40000), EFI_SUCCESS);
  const uintptr_t delta = (uintptr_t)(Addr(P()->HandoffHob) - oldStart);
  ASSERT_EQ((uintptr_t)P()->PpiSlots[0].Ppi, (uintptr_t)inList + delta);
  EXPECT_EQ(P()->PpiSlots[0].Ppi->Ppi, atBottom);
  EXPECT_EQ(P()->PpiSlots[1].Ppi, atBottom);
  EXPECT_EQ(atBottom->Guid, guid);
  EXPECT_EQ(P()->PpiSlots[127].Notify, notify);
  EXPECT_EQ(notify->Guid, guid);
}

// The copy lands inside the given memory or not at all: memory ending flush against an
// inaccessible page takes a list that fills it exactly, one 8 bytes shorter is refused with
// nothing changed, and so is memory that starts at 4 GiB or holds no list below it.
TEST_F(InstallMemoryTest, MemoryTooSmallForStackAndListIsRefused) {
  EFI_HOB_HANDOFF_INFO_TABLE* old = Core().Handoff();
  const uint64_t copied = old->EfiFreeMemoryBottom - Addr(old);
  const struct {
    const char* what;
    uint64_t length;
    bool fits;
  } cases[] = {{"8 bytes short", 2 * copied - 8, false}, {"none", 0, false}, {"exact", 2 * copied, true}};
  for (const auto& c : cases) {
    GuardedBytes mem(std::vector<uint8_t>(c.length + 8, 0));
    const uint64_t begin = Addr(mem.data()) + 8;
    EXPECT_EQ((*PS())->InstallPeiMemory(PS(), begin, c.length), c.fits ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES)
        << c.what;
    if (!c.fits) {
      EXPECT_EQ(P()->HandoffHob, old) << c.what;
      EXPECT_EQ(P()->PermanentMemoryReady, 0) << c.what;
      EXPECT_EQ(P()->MigrationDue, 0) << c.what;
      continue;
    }
    // The list fills the memory; the stack record finds no room and is left out.
    EXPECT_EQ(Addr(P()->HandoffHob), begin + copied);
    EXPECT_EQ(P()->HandoffHob->EfiFreeMemoryBottom, begin + c.length);
    EXPECT_EQ(P()->HandoffHob->EfiEndOfHobList, Addr(P()->HandoffHob) + (old->EfiEndOfHobList - Addr(old)));
  }
  P()->HandoffHob = old;
  P()->PermanentMemoryReady = 0;
  // Clipped at 4 GiB, 8 bytes hold no list.
  EXPECT_EQ((*PS())->InstallPeiMemory(PS(), 0x100000000ull - 8, 0x4000), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ((*PS())->InstallPeiMemory(PS(), 0x100000000ull, 0x400000), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ((*PS())->InstallPeiMemory(PS(), 0xFFFFFFFFFFFFF000ull, 0x100000), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(P()->HandoffHob, old);
  EXPECT_EQ(P()->PermanentMemoryReady, 0);
}

// Pointers are 32 bits: memory reaching past 4 GiB is used up to 4 GiB only, so that pages
// come from below it and the recorded top is the last addressable byte + 1.
TEST_F(InstallMemoryTest, MemoryCrossing4GiBIsClippedThere) {
  uint8_t* mem = Memory(0x200000);
  const uint64_t begin = Addr(mem), length = 0x200000000ull;
  ASSERT_EQ((*PS())->InstallPeiMemory(PS(), begin, length), EFI_SUCCESS);
  const EFI_HOB_HANDOFF_INFO_TABLE* h = P()->HandoffHob;
  EXPECT_EQ(h->EfiMemoryTop, 0x100000000ull);
  EXPECT_EQ(h->EfiFreeMemoryTop, 0x100000000ull);
  EXPECT_EQ(P()->NewStackSize, STACK_SIZE_CAP);
  EFI_PHYSICAL_ADDRESS page = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 1, &page), EFI_SUCCESS);
  EXPECT_EQ(page, 0xFFFFF000ull);
}

std::vector<std::pair<uint32_t, uint32_t>> reports;

EFI_STATUS EFIAPI Record(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32,
                         const EFI_GUID*, const EFI_STATUS_CODE_DATA*) {
  reports.push_back({Type, Value});
  return EFI_SUCCESS;
}

TEST_F(InstallMemoryTest, SecondInstallationReportsAndMovesAgain) {
  static const EFI_PEI_PROGRESS_CODE_PPI listener = {Record};
  static const EFI_PEI_PPI_DESCRIPTOR desc = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                              &gEfiPeiStatusCodePpiGuid, (VOID*)&listener};
  ASSERT_EQ(InstallPpi(PS(), &desc), EFI_SUCCESS);
  reports.clear();
  std::vector<uint64_t> first(0x10000 / 8), second(0x20000 / 8);
  ASSERT_EQ((*PS())->InstallPeiMemory(PS(), Addr(first.data()), 0x10000), EFI_SUCCESS);
  EXPECT_TRUE(reports.empty());
  P()->MigrationDue = 0;  // what re-entry does
  ASSERT_EQ((*PS())->InstallPeiMemory(PS(), Addr(second.data()), 0x20000), EFI_SUCCESS);
  EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, uint32_t>>{{0x40000002u, 0x030F8003u}}));
  EXPECT_EQ(P()->MigrationDue, 1);
  EXPECT_EQ(P()->PermanentMemoryBase, Addr(second.data()));
  EXPECT_EQ(Addr(P()->HandoffHob), Addr(second.data()) + 0x10000);
  // Both stack records are in the twice-moved list, the second one last.
  const auto* h = P()->HandoffHob;
  const auto* last = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>((uintptr_t)(h->EfiEndOfHobList - 48));
  const auto* prev = last - 1;
  EXPECT_EQ(last->AllocDescriptor.MemoryBaseAddress, Addr(second.data()));
  EXPECT_EQ(prev->AllocDescriptor.MemoryBaseAddress, Addr(first.data()));
}

}  // namespace
