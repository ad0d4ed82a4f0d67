// The order of both built-in lists, told by what each entry leaves behind: the PPIs it
// installs, the notifications it registers, the HOBs it makes, the services-table slots it
// fills and the ports it touches. Every entry must be recognised by exactly one effect.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/init_lists.h"
#include "core/volumes.h"
#include "pi/flash_layout.h"
#include "nvram/store_format.h"
#include "pi/ppi/cmos_services.h"
#include "pi/ppi/memory_clear.h"
#include "pi/ppi/record_list.h"
#include "pi/ppi/register_table.h"
#include "platform/pm_status_hob.h"
#include "tests/sim/pci_config.h"
#include "tests/sim/super_io.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"
#include "tools/fwimage/lib/section.h"

using sim::Machine;

namespace {

// Compares all the bytes of the two GUIDs; EFI_GUID has no padding, so equal bytes mean equal
// GUIDs.
bool Same(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// What the core's record and the machine show at one moment.
struct Snapshot {
  // Each list is in the order the entries were added, oldest first. Diff depends on that: it takes
  // whatever lies past the earlier length as new.
  std::vector<EFI_GUID> ppis, notifications, guidHobs;
  // These two are the raw services-table pointers; null means the slot has not been filled.
  const void* cpuIo;
  const void* pciCfg;
  // The number of accesses traced so far, which is the index where the next entry's accesses will
  // begin.
  size_t traceLength;
};

// What one entry changed.
struct Effects {
  std::vector<EFI_GUID> ppis, notifications, guidHobs;
  // Set only when a slot goes from null to non-null. Overwriting a filled slot with another
  // pointer leaves the flag false.
  bool filledCpuIo = false, filledPciCfg = false;
  std::vector<sim::IoAccess> io;
  bool Installed(const EFI_GUID& g) const { return Has(ppis, g); }
  bool Notifies(const EFI_GUID& g) const { return Has(notifications, g); }
  bool MadeHob(const EFI_GUID& g) const { return Has(guidHobs, g); }
  // Reads of the port do not count, so an entry that merely polls it is not taken for one that
  // programs it.
  bool Wrote(uint16_t port) const {
    for (const auto& a : io) {
      if (a.Write && a.Port == port) return true;
    }
    return false;
  }
  static bool Has(const std::vector<EFI_GUID>& list, const EFI_GUID& g) {
    for (const EFI_GUID& x : list) {
      if (Same(x, g)) return true;
    }
    return false;
  }
};

// Returns the elements from index `from` on: with 3 PPIs before and 5 now, those at indexes 3 and
// 4. A list that kept its length or shrank gives an empty result, so an entry replaced in place
// goes unnoticed.
std::vector<EFI_GUID> After(const std::vector<EFI_GUID>& now, size_t from) {
  return from < now.size() ? std::vector<EFI_GUID>(now.begin() + from, now.end()) : std::vector<EFI_GUID>{};
}

struct Module {
  const char* name;
  // Must hold for the effects of its own module and no other, since RunAndName accepts an entry
  // only when a single predicate matches.
  std::function<bool(const Effects&)> leaves;
};

// The modules as their effects identify them.
const std::vector<Module>& Modules() {
  // Both lists fill the CpuIo and PciCfg slots, so the slot alone does not tell the entries apart.
  // The pre-memory predicates also ask for the installed PPI, and the refill ones ask that no PPI
  // was added. Without that second condition one entry would match two modules.
  static const std::vector<Module> modules = {
      {"Super I/O set-up", [](const Effects& e) { return e.Wrote(0x2E); }},
      {"CPU I/O PPI", [](const Effects& e) { return e.filledCpuIo && e.Installed(gEfiPeiCpuIoPpiInstalledGuid); }},
      {"PCI configuration PPI", [](const Effects& e) { return e.filledPciCfg && e.Installed(gEfiPeiPciCfg2PpiGuid); }},
      {"variable PPIs", [](const Effects& e) {
         return e.Installed(gEfiPeiReadOnlyVariablePpiGuid) && e.Installed(gEfiPeiReadOnlyVariable2PpiGuid);
       }},
      {"record-list PPI", [](const Effects& e) { return e.Installed(gRecordListPpiGuid); }},
      {"CMOS services", [](const Effects& e) { return e.Installed(gCmosServicesPpiGuid); }},
      {"status-code PPI", [](const Effects& e) { return e.Installed(gEfiPeiStatusCodePpiGuid); }},
      {"memory-overwrite notification", [](const Effects& e) { return e.Notifies(gPlatformMemoryClearPpiGuid); }},
      {"PM status HOB", [](const Effects& e) { return e.MadeHob(gPmStatusHobGuid); }},
      {"volume pass", [](const Effects& e) { return e.Installed(gEfiPeiFirmwareVolumeInfoPpiGuid); }},
      {"register-table PPI", [](const Effects& e) { return e.Installed(gRegisterTablePpiGuid); }},
      {"DXE IPL PPI", [](const Effects& e) { return e.Installed(gEfiDxeIplPpiGuid); }},
      {"Decompress PPI", [](const Effects& e) { return e.Installed(gEfiPeiDecompressPpiGuid); }},
      {"CpuIo slot refilled", [](const Effects& e) { return e.filledCpuIo && e.ppis.empty(); }},
      {"PciCfg slot refilled", [](const Effects& e) { return e.filledPciCfg && e.ppis.empty(); }},
      {"CMOS HOB", [](const Effects& e) { return e.MadeHob(gCmosHobGuid) && e.Installed(gCmosDataSignalPpiGuid); }},
  };
  return modules;
}

class InitListsTest : public coretest::CoreTest {
 protected:
  InitListsTest() : store_(NVRAM_STORE_BASE, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE) {
    // The store sits at a fixed address that may be taken in this process. Writing without the
    // mapping would fault, so the fill is conditional and the test body skips in that case.
    if (store_.ok()) std::memset(store_.get(), 0xFF, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE);  // erased
    pci_.AttachTo(Machine::Get());
    sio_.AttachTo(Machine::Get());
  }

  Snapshot Take() {
    Snapshot s{{}, {}, {}, (*PS())->CpuIo, (*PS())->PciCfg, Machine::Get().trace.size()};
    // PPIs and notifications share one slot array: PPIs grow up from index 0, and PpiCount is the
    // first index past them.
    for (INT32 i = 0; i < P()->PpiCount; ++i) s.ppis.push_back(*P()->PpiSlots[i].Ppi->Guid);
    // Notifications grow down from the last slot, and NextNotifySlot is the next free one, hence
    // the strict comparison. With NextNotifySlot at PPI_SLOT_COUNT - 3, two are read. Going
    // downwards keeps the oldest first, as After needs.
    for (INT32 i = PPI_SLOT_COUNT - 1; i > P()->NextNotifySlot; --i) s.notifications.push_back(*P()->PpiSlots[i].Notify->Guid);
    // The hand-off table is itself the first HOB, so the walk starts there and steps by each
    // HobLength until the end marker. It relies on a well-formed list: a zero length would never
    // advance.
    auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(Core().Handoff());
    for (; h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST; h = (const EFI_HOB_GENERIC_HEADER*)((const UINT8*)h + h->HobLength)) {
      // In a GUID extension HOB the name directly follows the generic header, which is where h + 1
      // points.
      if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION) s.guidHobs.push_back(*(const EFI_GUID*)(h + 1));
    }
    return s;
  }

  // Both snapshots must come from the same core and the same uncleared trace, `before` first. A
  // trace cleared in between would put the start of the copied range past its end.
  Effects Diff(const Snapshot& before, const Snapshot& after) {
    Effects e;
    e.ppis = After(after.ppis, before.ppis.size());
    e.notifications = After(after.notifications, before.notifications.size());
    e.guidHobs = After(after.guidHobs, before.guidHobs.size());
    e.filledCpuIo = !before.cpuIo && after.cpuIo;
    e.filledPciCfg = !before.pciCfg && after.pciCfg;
    const auto& t = Machine::Get().trace;
    e.io.assign(t.begin() + before.traceLength, t.end());
    return e;
  }

  // Runs the list entry by entry and names the module behind each.
  std::vector<std::string> RunAndName(const EFI_PEIM_ENTRY_POINT2* list) {
    // The list ends with a null entry. Entries really run, one after another on the same core, so
    // each sees what the earlier ones left; their return values are not looked at.
    std::vector<std::string> names;
    for (; *list; ++list) {
      Snapshot before = Take();
      (*list)(nullptr, PS());
      Effects e = Diff(before, Take());
      std::vector<std::string> matches;
      for (const Module& m : Modules()) {
        if (m.leaves(e)) matches.push_back(m.name);
      }
      // No match and several matches become descriptive strings instead of stopping the run, so
      // the final comparison still shows the position of the odd entry along with all the others.
      if (matches.size() == 1) {
        names.push_back(matches[0]);
      } else {
        names.push_back(matches.empty() ? "an entry with no known effect" : "an entry with several modules' effects");
      }
    }
    return names;
  }

  // A boot volume whose layout table lists one volume for both passes, so that each pass
  // shows as an FV-info PPI.
  void AddLayoutTable() {
    // Kept in a member because the table below stores this volume's address, which has to stay
    // valid while both lists run.
    listed_ = std::make_unique<coretest::TestVolume>(coretest::Spec({}));
    const auto* v = listed_->Header();
    // One entry carries both publish flags, so the same volume is announced in the pre-memory and
    // in the post-memory pass; a zeroed entry follows it.
    const FlashLayoutEntry table[2] = {{(uintptr_t)v, 0, (UINT32)v->FvLength, 0, FV_PUBLISH_PRE_MEMORY | FV_PUBLISH_POST_MEMORY}, {}};
    fwimage::VolumeFile layout;
    layout.file.name = FLASH_LAYOUT_FILE_GUID;
    layout.file.data = fwimage::FreeformSection(
        FLASH_LAYOUT_SECTION_GUID, fwimage::Bytes((const uint8_t*)table, (const uint8_t*)table + sizeof(table)));
    boot_ = std::make_unique<coretest::TestVolume>(coretest::Spec({layout}));
    // Has to happen before the lists run, because the volume pass takes its layout table from the
    // boot volume.
    RegisterBootFirmwareVolume(P(), boot_->Header());
  }

  std::unique_ptr<coretest::TestVolume> listed_, boot_;
  sim::FixedMapping store_;
  sim::PciConfig pci_;
  sim::SuperIo sio_{&pci_};
};

TEST_F(InitListsTest, BothListsRunTheirModulesInOrder) {
  if (!store_.ok()) GTEST_SKIP() << "the NVRAM store address is not free in this process";
  AddLayoutTable();
  EXPECT_EQ(RunAndName(PreMemoryInitList), (std::vector<std::string>{
                                               "Super I/O set-up",
                                               "CPU I/O PPI",
                                               "PCI configuration PPI",
                                               "variable PPIs",
                                               "record-list PPI",
                                               "CMOS services",
                                               "status-code PPI",
                                               "memory-overwrite notification",
                                               "PM status HOB",
                                               "volume pass",
                                               "register-table PPI",
                                           }));
  // The re-entered core starts from a table whose two slots are empty.
  P()->ServicesTable.CpuIo = nullptr;
  // If the pointers from the first list stayed, Diff would see no change from null and both refill
  // entries would be named as having no known effect.
  P()->ServicesTable.PciCfg = nullptr;
  EXPECT_EQ(RunAndName(PostMemoryInitList), (std::vector<std::string>{
                                                "DXE IPL PPI",
                                                "Decompress PPI",
                                                "CpuIo slot refilled",
                                                "PciCfg slot refilled",
                                                "CMOS HOB",
                                                "volume pass",
                                            }));
}

}  // namespace
