// The PPI table: installation, lookup, callback and dispatch notifications.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "core/ppi_database.h"
#include "tests/support/core_fixture.h"

namespace {

using coretest::TestGuid;

// One run of a notification routine. Equality compares addresses, so two descriptors with the same
// contents still count as different notifications.
struct Call {
  const EFI_PEI_NOTIFY_DESCRIPTOR* notify;
  void* ppi;
  bool operator==(const Call& o) const { return notify == o.notify && ppi == o.ppi; }
};

// Global because Record is a plain function pointer and has no way to reach the fixture. The
// PpiTest constructor empties it before each test.
std::vector<Call> g_calls;
// Work a notification routine does the first time it runs (install, register ...).
std::map<const EFI_PEI_NOTIFY_DESCRIPTOR*, std::function<void()>> g_actions;

EFI_STATUS EFIAPI Record(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR* n, VOID* ppi) {
  g_calls.push_back({n, ppi});
  auto it = g_actions.find(n);
  if (it != g_actions.end()) {
    // Take the action out of the map before running it. An action may install or register
    // something that enters Record again; with the entry already gone it cannot run twice, and the
    // iterator is not used after the map changes.
    auto action = std::move(it->second);
    g_actions.erase(it);
    action();
  }
  return EFI_SUCCESS;
}

class PpiTest : public coretest::CoreTest {
 protected:
  PpiTest() {
    // Both globals outlive a test, so calls and unused actions of the previous one must go first.
    g_calls.clear();
    g_actions.clear();
    for (uint32_t i = 0; i < 8; ++i) guids_[i] = TestGuid(0x100 + i);
  }
  const EFI_GUID* G(int i) { return &guids_[i]; }
  // A one-entry PPI descriptor with interface value `tag`.
  EFI_PEI_PPI_DESCRIPTOR* Ppi(int guid, uintptr_t tag, uint32_t flags = 0x80000010u) {
    // Allocated one by one so that a descriptor keeps its address while ppis_ grows: the PPI table
    // holds pointers to descriptors, not copies, and tests compare those pointers.
    ppis_.push_back(std::make_unique<EFI_PEI_PPI_DESCRIPTOR>(
        EFI_PEI_PPI_DESCRIPTOR{flags, G(guid), reinterpret_cast<void*>(tag)}));
    return ppis_.back().get();
  }
  std::vector<EFI_PEI_PPI_DESCRIPTOR>& PpiList(std::vector<std::pair<int, uintptr_t>> entries) {
    lists_.emplace_back();
    for (auto [g, tag] : entries) lists_.back().push_back({0x10u, G(g), reinterpret_cast<void*>(tag)});
    // Only the last entry carries the terminate flag, which is where a walk over the list stops.
    // The list must have at least one entry, since back() on an empty vector is undefined.
    lists_.back().back().Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
    return lists_.back();
  }
  // A notify list of (guid, flags) entries, all routed to Record.
  std::vector<EFI_PEI_NOTIFY_DESCRIPTOR>& NotifyList(std::vector<std::pair<int, uint32_t>> entries) {
    notifies_.emplace_back();
    for (auto [g, f] : entries) notifies_.back().push_back({f, G(g), Record});
    notifies_.back().back().Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
    // The vector is complete before it is handed out. Adding an entry later could move the others
    // and leave the table with stale descriptor pointers.
    return notifies_.back();
  }
  // Expected call. Pass the list element itself, not a copy, because its address is what gets
  // compared.
  static Call C(const EFI_PEI_NOTIFY_DESCRIPTOR& n, uintptr_t tag) { return {&n, reinterpret_cast<void*>(tag)}; }

  static constexpr uint32_t kCallback = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK;
  static constexpr uint32_t kDispatch = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH;

 private:
  // Descriptors point into this array through G(), so valid indexes are 0 to 7 and equal indexes
  // share one GUID address.
  EFI_GUID guids_[8];
  std::vector<std::unique_ptr<EFI_PEI_PPI_DESCRIPTOR>> ppis_;
  // Deques: references to earlier lists stay valid as more are made.
  std::deque<std::vector<EFI_PEI_PPI_DESCRIPTOR>> lists_;
  std::deque<std::vector<EFI_PEI_NOTIFY_DESCRIPTOR>> notifies_;
};

TEST_F(PpiTest, InstallRunsCallbacksInRegistrationOrderForEachPpiInListOrder) {
  auto& n1 = NotifyList({{0, kCallback}});
  auto& n2 = NotifyList({{1, kCallback}, {0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), n1.data()), EFI_SUCCESS);
  ASSERT_EQ(NotifyPpi(PS(), n2.data()), EFI_SUCCESS);
  EXPECT_TRUE(g_calls.empty());
  auto& list = PpiList({{0, 0xA}, {1, 0xB}, {0, 0xC}});
  ASSERT_EQ(InstallPpi(PS(), list.data()), EFI_SUCCESS);
  // Notifications form the outer loop and PPIs the inner one: n1[0] sees both PPIs of GUID 0 (0xA,
  // 0xC) before n2[0] sees 0xB, although 0xB stands between them in the list.
  std::vector<Call> want{C(n1[0], 0xA), C(n1[0], 0xC), C(n2[0], 0xB), C(n2[1], 0xA), C(n2[1], 0xC)};
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(P()->PpiCount, 3);
}

TEST_F(PpiTest, CallbackRegistrationRunsAtOnceDispatchWaitsForTheDispatcher) {
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 1)), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 2)), EFI_SUCCESS);
  auto& cb = NotifyList({{0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), cb.data()), EFI_SUCCESS);
  // Registration replays the PPIs that are already installed, lowest slot first.
  EXPECT_EQ(g_calls, (std::vector<Call>{C(cb[0], 1), C(cb[0], 2)}));
  g_calls.clear();

  // Both notify bits: dispatch wins.
  auto& d = NotifyList({{0, kDispatch | kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), d.data()), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 3)), EFI_SUCCESS);
  // Only the callback hears of PPI 3 during the install; the dispatch entry stays silent until
  // RunDispatchNotifications, even though its callback bit is set.
  EXPECT_EQ(g_calls, (std::vector<Call>{C(cb[0], 3)}));
  g_calls.clear();
  RunDispatchNotifications(PS());
  EXPECT_EQ(g_calls, (std::vector<Call>{C(d[0], 1), C(d[0], 2), C(d[0], 3)}));
  g_calls.clear();
  // Every pair runs once: nothing new, nothing runs.
  RunDispatchNotifications(PS());
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 4)), EFI_SUCCESS);
  // Drop the callback's own call for PPI 4, so that what follows comes from the dispatcher alone.
  g_calls.clear();
  RunDispatchNotifications(PS());
  EXPECT_EQ(g_calls, (std::vector<Call>{C(d[0], 4)}));
}

TEST_F(PpiTest, DispatchNotificationsMoveAboveTheCallbacksKeepingOrder) {
  auto& first = NotifyList({{0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), first.data()), EFI_SUCCESS);
  // Notifications fill the table downwards from slot 127, while PPIs fill it upwards from slot 0.
  EXPECT_EQ(P()->PpiSlots[127].Notify, &first[0]);
  auto& mixed = NotifyList({{1, kDispatch}, {2, kCallback}, {3, kDispatch}});
  ASSERT_EQ(NotifyPpi(PS(), mixed.data()), EFI_SUCCESS);
  EXPECT_EQ(P()->PpiSlots[127].Notify, &mixed[0]);
  EXPECT_EQ(P()->PpiSlots[126].Notify, &mixed[2]);
  EXPECT_EQ(P()->PpiSlots[125].Notify, &first[0]);  // one slot lower per dispatch entry
  EXPECT_EQ(P()->PpiSlots[124].Notify, &mixed[1]);
  // The boundary is the highest callback slot: 127 minus the two dispatch entries. With four
  // notifications stored, the next free slot is 127 - 4 = 123.
  EXPECT_EQ(P()->DispatchBoundary, 125);
  EXPECT_EQ(P()->NextNotifySlot, 123);
  // Installed in the order GUID 3, GUID 1, yet the calls below come in notification order, because
  // the walk goes over dispatch slots first and PPIs second.
  ASSERT_EQ(InstallPpi(PS(), &PpiList({{3, 0x33}, {1, 0x11}})[0]), EFI_SUCCESS);
  EXPECT_TRUE(g_calls.empty());
  RunDispatchNotifications(PS());
  EXPECT_EQ(g_calls, (std::vector<Call>{C(mixed[0], 0x11), C(mixed[2], 0x33)}));
}

TEST_F(PpiTest, LocatePpiCountsInstancesInInstallOrder) {
  auto* a = Ppi(0, 0xA);
  auto* b = Ppi(0, 0xB);
  ASSERT_EQ(InstallPpi(PS(), Ppi(1, 0x1)), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), a), EFI_SUCCESS);
  EFI_PEI_PPI_DESCRIPTOR* desc = nullptr;
  void* ppi = nullptr;
  // One instance of GUID 0 exists, so instance 1 is missing; the PPI of GUID 1 in slot 0 does not
  // count. A failed lookup leaves both outputs as they were.
  EXPECT_EQ(LocatePpi(PS(), G(0), 1, &desc, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ(desc, nullptr);
  EXPECT_EQ(ppi, nullptr);
  ASSERT_EQ(InstallPpi(PS(), b), EFI_SUCCESS);
  ASSERT_EQ(LocatePpi(PS(), G(0), 1, &desc, &ppi), EFI_SUCCESS);
  EXPECT_EQ(desc, b);
  EXPECT_EQ(ppi, reinterpret_cast<void*>(0xB));
  // Either output pointer may be null. With both null the call just tells whether the instance
  // exists.
  ASSERT_EQ(LocatePpi(PS(), G(0), 0, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, reinterpret_cast<void*>(0xA));
  EXPECT_EQ(LocatePpi(PS(), G(0), 0, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(FindPpi(PS(), G(1)), reinterpret_cast<void*>(0x1));
  EXPECT_EQ(FindPpi(PS(), G(2)), nullptr);
  // No GUID names no PPI; nothing is read through it.
  desc = nullptr;
  EXPECT_EQ(LocatePpi(PS(), nullptr, 0, &desc, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ(desc, nullptr);
}

// 128 slots shared from both ends: after n PPIs exactly 128 - n notifications fit, and
// the reverse.
TEST_F(PpiTest, TableFillsFromBothEnds) {
  // Each element has the terminate bit (0x80000000) set, so each is a complete one-entry list and
  // can be installed by its own address.
  std::vector<EFI_PEI_PPI_DESCRIPTOR> ppis(101, {0x80000010u, G(0), nullptr});
  for (int i = 0; i < 100; ++i) ASSERT_EQ(InstallPpi(PS(), &ppis[i]), EFI_SUCCESS);
  std::vector<EFI_PEI_NOTIFY_DESCRIPTOR> ns(29, {0x80000040u, G(1), Record});
  for (int i = 0; i < 28; ++i) ASSERT_EQ(NotifyPpi(PS(), &ns[i]), EFI_SUCCESS) << i;
  EXPECT_EQ(NotifyPpi(PS(), &ns[28]), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(InstallPpi(PS(), &ppis[100]), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(P()->PpiCount, 100);
  // PPIs hold slots 0 to 99 and notifications 100 to 127. The next notify slot, 127 - 28 = 99, now
  // falls on a PPI, which is the full condition.
  EXPECT_EQ(P()->NextNotifySlot, 99);
}

TEST_F(PpiTest, NotificationsFirstLeaveRoomForTheRest) {
  // Callback entries this time, for a GUID that is not installed, so registration has nothing to
  // replay.
  std::vector<EFI_PEI_NOTIFY_DESCRIPTOR> ns(100, {0x80000020u, G(1), Record});
  for (auto& n : ns) ASSERT_EQ(NotifyPpi(PS(), &n), EFI_SUCCESS);
  std::vector<EFI_PEI_PPI_DESCRIPTOR> ppis(29, {0x80000010u, G(0), nullptr});
  for (int i = 0; i < 28; ++i) ASSERT_EQ(InstallPpi(PS(), &ppis[i]), EFI_SUCCESS);
  EXPECT_EQ(InstallPpi(PS(), &ppis[28]), EFI_OUT_OF_RESOURCES);
}

TEST_F(PpiTest, InvalidDescriptorLeavesNothingOfItsList) {
  auto& bad = PpiList({{0, 1}, {1, 2}, {2, 3}});
  // The two entries before it are valid and could already be stored when the bad one is met, so a
  // PpiCount of 0 proves that they were taken back.
  bad[2].Flags = EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;  // no PPI flag
  EXPECT_EQ(InstallPpi(PS(), bad.data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(P()->PpiCount, 0);
  EXPECT_EQ(InstallPpi(PS(), nullptr), EFI_INVALID_PARAMETER);

  // 0x10 is the PPI flag and neither notify bit. A callback and a dispatch entry come first, so
  // both the next free slot and the dispatch boundary have to return to 127.
  auto& badNotify = NotifyList({{0, kCallback}, {1, kDispatch}, {2, 0x10}});
  EXPECT_EQ(NotifyPpi(PS(), badNotify.data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(P()->NextNotifySlot, 127);
  EXPECT_EQ(P()->DispatchBoundary, 127);
  EXPECT_EQ(NotifyPpi(PS(), nullptr), EFI_INVALID_PARAMETER);
  // A PPI that the rejected callback and dispatch entries would have matched or could have met: no
  // call may result, neither now nor from the dispatcher.
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 1)), EFI_SUCCESS);
  RunDispatchNotifications(PS());
  EXPECT_TRUE(g_calls.empty());
}

// A PPI list that fills the table stays installed but unnotified; dispatch notifications
// still meet it.
TEST_F(PpiTest, InstallListFillingTheTableKeepsItsStoredPart) {
  auto& cb = NotifyList({{0, kCallback}, {0, kDispatch}});
  ASSERT_EQ(NotifyPpi(PS(), cb.data()), EFI_SUCCESS);
  // Two notifications and 124 PPIs leave 128 - 126 = 2 free slots, so the third entry of the list
  // below does not fit.
  std::vector<EFI_PEI_PPI_DESCRIPTOR> filler(124, {0x80000010u, G(5), nullptr});
  for (auto& f : filler) ASSERT_EQ(InstallPpi(PS(), &f), EFI_SUCCESS);
  auto& list = PpiList({{0, 0xA}, {0, 0xB}, {0, 0xC}});
  EXPECT_EQ(InstallPpi(PS(), list.data()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(P()->PpiCount, 126);
  EXPECT_TRUE(g_calls.empty());
  RunDispatchNotifications(PS());
  // The two stored PPIs reach the dispatch entry here; the callback cb[0] is not run for them
  // later.
  EXPECT_EQ(g_calls, (std::vector<Call>{C(cb[1], 0xA), C(cb[1], 0xB)}));
}

// A notify list that fills the table: nothing runs now, and its dispatch entries land in
// the dispatch region, never among the callbacks.
TEST_F(PpiTest, NotifyListFillingTheTablePutsDispatchEntriesInTheirRegion) {
  // 125 PPIs leave three slots for four entries: list[0] to list[2] are stored and list[3] is
  // dropped.
  std::vector<EFI_PEI_PPI_DESCRIPTOR> filler(125, {0x80000010u, G(0), nullptr});
  for (auto& f : filler) ASSERT_EQ(InstallPpi(PS(), &f), EFI_SUCCESS);
  auto& list = NotifyList({{0, kCallback}, {0, kDispatch}, {0, kCallback}, {0, kCallback}});
  EXPECT_EQ(NotifyPpi(PS(), list.data()), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(P()->NextNotifySlot, 124);
  EXPECT_EQ(P()->DispatchBoundary, 126);
  // list[1] takes the top slot although list[0] was stored first; the callbacks sit below it in
  // their original order.
  EXPECT_EQ(P()->PpiSlots[127].Notify, &list[1]);
  EXPECT_EQ(P()->PpiSlots[126].Notify, &list[0]);
  EXPECT_EQ(P()->PpiSlots[125].Notify, &list[2]);
  RunDispatchNotifications(PS());
  // One dispatch entry meets each of the 125 PPIs once. The callbacks add nothing, since they were
  // not run when the registration failed.
  EXPECT_EQ(g_calls.size(), 125u);
  for (const Call& c : g_calls) EXPECT_EQ(c.notify, &list[1]);
}

TEST_F(PpiTest, ReInstallReplacesBySlotAndReRunsOnlyCallbacks) {
  auto& n = NotifyList({{0, kCallback}, {0, kDispatch}});
  ASSERT_EQ(NotifyPpi(PS(), n.data()), EFI_SUCCESS);
  auto* old = Ppi(0, 1);
  ASSERT_EQ(InstallPpi(PS(), old), EFI_SUCCESS);
  // Uses up the pair of the dispatch entry and slot 0, so that the later dispatcher run can show
  // whether a replacement makes it due again.
  RunDispatchNotifications(PS());
  g_calls.clear();
  // Replacing a descriptor with itself is allowed and still runs the callback.
  EXPECT_EQ(ReInstallPpi(PS(), old, old), EFI_SUCCESS);
  EXPECT_EQ(g_calls, (std::vector<Call>{C(n[0], 1)}));
  auto* fresh = Ppi(0, 2);
  g_calls.clear();
  EXPECT_EQ(ReInstallPpi(PS(), old, fresh), EFI_SUCCESS);
  EXPECT_EQ(P()->PpiSlots[0].Ppi, fresh);
  // Adds no call: slot 0 was already covered for this dispatch entry, and the new descriptor in it
  // does not count as a new PPI.
  RunDispatchNotifications(PS());
  EXPECT_EQ(g_calls, (std::vector<Call>{C(n[0], 2)}));
  // The old descriptor left the table with the first replacement, so it can no longer be found.
  EXPECT_EQ(ReInstallPpi(PS(), old, fresh), EFI_NOT_FOUND);
  // The replacement has the terminate bit but no PPI flag, so it is refused and slot 0 stays
  // unchanged.
  EXPECT_EQ(ReInstallPpi(PS(), fresh, Ppi(0, 3, 0x80000000u)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReInstallPpi(PS(), nullptr, fresh), EFI_INVALID_PARAMETER);
  EXPECT_EQ(P()->PpiSlots[0].Ppi, fresh);
}

// The same descriptor installed twice, with another PPI of its GUID between: the lowest
// slot holding it is replaced, and the callbacks run once, for that slot alone.
TEST_F(PpiTest, ReInstallTakesTheLowestDuplicateAndNotifiesThatSlotOnly) {
  // After the three installs, slots 0 and 2 hold this descriptor and slot 1 holds the other PPI.
  auto* twice = Ppi(0, 1);
  ASSERT_EQ(InstallPpi(PS(), twice), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 2)), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), twice), EFI_SUCCESS);
  auto& n = NotifyList({{0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), n.data()), EFI_SUCCESS);
  // Registration has just run the callback for all three slots; forget those calls to see only
  // what the replacement causes.
  g_calls.clear();
  auto* fresh = Ppi(0, 3);
  ASSERT_EQ(ReInstallPpi(PS(), twice, fresh), EFI_SUCCESS);
  EXPECT_EQ(P()->PpiSlots[0].Ppi, fresh);
  EXPECT_EQ(P()->PpiSlots[2].Ppi, twice);
  EXPECT_EQ(g_calls, (std::vector<Call>{C(n[0], 3)}));
}

TEST_F(PpiTest, CallbackInstallingAPpiNotifiesItNested) {
  auto& outer = NotifyList({{0, kCallback}});
  auto& inner = NotifyList({{1, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), outer.data()), EFI_SUCCESS);
  ASSERT_EQ(NotifyPpi(PS(), inner.data()), EFI_SUCCESS);
  auto* second = Ppi(1, 0xB);
  // Runs inside the outer InstallPpi. The nested install notifies 0xB itself, and the outer one
  // must stay with its own slot, or inner[0] would see 0xB a second time.
  g_actions[&outer[0]] = [&] { EXPECT_EQ(InstallPpi(PS(), second), EFI_SUCCESS); };
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 0xA)), EFI_SUCCESS);
  EXPECT_EQ(g_calls, (std::vector<Call>{C(outer[0], 0xA), C(inner[0], 0xB)}));
}

// A callback that registers a dispatch notification while the callbacks are walked slides
// them all down one slot; the walk still runs each remaining callback once.
TEST_F(PpiTest, DispatchRegistrationDuringACallbackWalkSkipsAndRepeatsNothing) {
  auto& cbs = NotifyList({{0, kCallback}, {0, kCallback}, {0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), cbs.data()), EFI_SUCCESS);
  auto& late = NotifyList({{0, kDispatch}});
  // The callbacks start in slots 127, 126 and 125. This registration puts late in 127 and moves
  // cbs[0] to 126, so a walk that simply went on to slot 126 would run cbs[0] again.
  g_actions[&cbs[0]] = [&] { EXPECT_EQ(NotifyPpi(PS(), late.data()), EFI_SUCCESS); };
  // A second slide, from the next callback, shows that the walk keeps its place through repeated
  // moves. The list is created during the walk, which the deque allows without moving the earlier
  // lists.
  g_actions[&cbs[1]] = [&] { EXPECT_EQ(NotifyPpi(PS(), NotifyList({{0, kDispatch}}).data()), EFI_SUCCESS); };
  ASSERT_EQ(InstallPpi(PS(), &PpiList({{0, 1}, {0, 2}})[0]), EFI_SUCCESS);
  std::vector<Call> want{C(cbs[0], 1), C(cbs[0], 2), C(cbs[1], 1), C(cbs[1], 2), C(cbs[2], 1), C(cbs[2], 2)};
  EXPECT_EQ(g_calls, want);
  g_calls.clear();
  RunDispatchNotifications(PS());
  EXPECT_EQ(g_calls.size(), 4u);  // two dispatch notifications, two PPIs, once each
}

// A dispatch routine that registers another dispatch notification and installs a PPI:
// every new pair runs in the same RunDispatchNotifications, once.
TEST_F(PpiTest, DispatchRoutineRegisteringAndInstallingIsCoveredOnce) {
  auto& first = NotifyList({{0, kDispatch}});
  auto& second = NotifyList({{0, kDispatch}});
  ASSERT_EQ(NotifyPpi(PS(), first.data()), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 1)), EFI_SUCCESS);
  auto* later = Ppi(0, 2);
  // Runs while first[0] handles PPI 1. PPI 2 is then in the table before first[0] has finished, so
  // first[0] takes it next, and second[0] follows with both PPIs.
  g_actions[&first[0]] = [&] {
    EXPECT_EQ(NotifyPpi(PS(), second.data()), EFI_SUCCESS);
    EXPECT_EQ(InstallPpi(PS(), later), EFI_SUCCESS);
  };
  RunDispatchNotifications(PS());
  std::vector<Call> want{C(first[0], 1), C(first[0], 2), C(second[0], 1), C(second[0], 2)};
  EXPECT_EQ(g_calls, want);
  g_calls.clear();
  RunDispatchNotifications(PS());
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(PpiTest, CallbackRegisteringACallbackRunsItOncePerPpi) {
  auto& outer = NotifyList({{0, kCallback}});
  auto& inner = NotifyList({{0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), outer.data()), EFI_SUCCESS);
  g_actions[&outer[0]] = [&] { EXPECT_EQ(NotifyPpi(PS(), inner.data()), EFI_SUCCESS); };
  // Both PPIs are stored before any callback runs. That is why inner[0], registered while outer[0]
  // handles PPI 1, already meets PPI 2 before outer[0] does.
  ASSERT_EQ(InstallPpi(PS(), &PpiList({{0, 1}, {0, 2}})[0]), EFI_SUCCESS);
  // The new callback meets both PPIs at registration and is not part of the outer walk.
  std::vector<Call> want{C(outer[0], 1), C(inner[0], 1), C(inner[0], 2), C(outer[0], 2)};
  EXPECT_EQ(g_calls, want);
}

// A routine may point its notification at another PPI: later installs of that PPI, one
// alone or in a list, reach it, though no notification named it when it was registered.
TEST_F(PpiTest, CallbackRenamedByItsRoutineMeetsTheNewPpiOnly) {
  auto& n = NotifyList({{0, kCallback}});
  ASSERT_EQ(NotifyPpi(PS(), n.data()), EFI_SUCCESS);
  g_actions[&n[0]] = [&] { n[0].Guid = G(1); };
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 0xA)), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), Ppi(0, 0xB)), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), Ppi(1, 0xC)), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), &PpiList({{2, 0xD}, {1, 0xE}})[0]), EFI_SUCCESS);
  EXPECT_EQ(g_calls, (std::vector<Call>{C(n[0], 0xA), C(n[0], 0xC), C(n[0], 0xE)}));
}

}  // namespace
