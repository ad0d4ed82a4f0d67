// The record at first entry and at re-entry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/boot_mode.h"
#include "core/dispatcher.h"
#include "core/file_walk.h"
#include "core/hob_list.h"
#include "core/install_memory.h"
#include "core/mem.h"
#include "core/pages.h"
#include "core/ppi_database.h"
#include "core/section_search.h"
#include "core/status_services.h"
#include "core/volumes.h"
#include "core/record_setup.h"
#include "core/services_anchor.h"
#include "core/services_table.h"
#include "tests/support/core_fixture.h"

namespace {

// Walks the template field by field and then as a flat array, so two services swapped in the table
// show up even where their signatures match.
TEST(ServicesTableTemplate, HeaderAndSlotsInPublishedOrder) {
  const EFI_PEI_SERVICES& t = ServicesTableTemplate;
  EXPECT_EQ(t.Hdr.Signature, 0x5652455320494550ull);
  // Stored little-endian, 0x5652455320494550 puts 0x50, the letter P, at the lowest address, so
  // the bytes in memory read PEI SERV.
  EXPECT_EQ(std::memcmp(&t.Hdr.Signature, "PEI SERV", 8), 0);
  EXPECT_EQ(t.Hdr.Revision, 0x00010014u);
  // 24 header bytes plus 24 slots of 4 bytes make 120.
  EXPECT_EQ(t.Hdr.HeaderSize, 120u);
  EXPECT_EQ(t.Hdr.CRC32, 0u);
  EXPECT_EQ(t.Hdr.Reserved, 0u);
  EXPECT_EQ(t.CpuIo, nullptr);
  EXPECT_EQ(t.PciCfg, nullptr);
  // Each slot holds its own service: the 24 pointers follow the header in slot order.
  const void* const* slots = reinterpret_cast<const void* const*>(&t.InstallPpi);
  // The two null entries, slots 19 and 20, are CpuIo and PciCfg, which hold nothing until the
  // platform fills them.
  const void* const want[24] = {
      (void*)InstallPpi,       (void*)ReInstallPpi,      (void*)LocatePpi,         (void*)NotifyPpi,
      (void*)GetBootMode,      (void*)SetBootMode,       (void*)GetHobList,        (void*)CreateHob,
      (void*)FfsFindNextVolume, (void*)FfsFindNextFile,  (void*)FfsFindSectionData, (void*)InstallPeiMemory,
      (void*)AllocatePages,    (void*)AllocatePool,      (void*)CopyMem,           (void*)SetMem,
      (void*)ReportStatusCode, (void*)ResetSystem,       nullptr,                  nullptr,
      (void*)FfsFindFileByName, (void*)FfsGetFileInfo,   (void*)FfsGetVolumeInfo,  (void*)RegisterForShadow,
  };
  EXPECT_EQ((const uint8_t*)slots - (const uint8_t*)&t, 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(slots[i], want[i]) << "slot " << i + 1;
}

class RecordSetupTest : public coretest::CoreTest {};

TEST_F(RecordSetupTest, FirstEntryStartsEmptyOverTemporaryRam) {
  CorePrivateData* p = P();
  EXPECT_EQ(p->RecordTag, CORE_RECORD_TAG);
  EXPECT_EQ(p->ServicesPointer, &p->ServicesTable);
  EXPECT_EQ(std::memcmp(&p->ServicesTable, &ServicesTableTemplate, sizeof(EFI_PEI_SERVICES)), 0);
  // PpiCount starts at 0 while notify entries start at the far end: the first one registered takes
  // slot 127.
  EXPECT_EQ(p->PpiCount, 0);
  EXPECT_EQ(p->NextNotifySlot, 127);
  EXPECT_EQ(p->DispatchBoundary, 127);
  EXPECT_EQ(p->DispatchCoveredPpis, 0);
  EXPECT_EQ(p->DispatchCoveredBoundary, 127);
  EXPECT_EQ((uint8_t*)p->HandoffHob, Core().HobBuffer());
  EXPECT_EQ(p->HandoffHob->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(p->HandoffHob->EfiMemoryTop, (uintptr_t)Core().HobBuffer() + 256 * 1024);
  EXPECT_EQ(ReadServicesAnchor(), PS());
  // The services pointer is kept in the 4 bytes just below the IDT base, so it is read from there
  // directly as well as through ReadServicesAnchor.
  uint32_t anchor;
  std::memcpy(&anchor, Core().IdtBase() - 4, 4);
  EXPECT_EQ(anchor, (uint32_t)(uintptr_t)PS());
}

// Re-entry copies the record whole but refreshes the services table, keeping the two PPI
// slots the platform filled before memory until it refills them.
TEST_F(RecordSetupTest, ReentryRefreshesServicesButKeepsCpuIoAndPciCfg) {
  CorePrivateData* old = P();
  old->ServicesTable.CpuIo = reinterpret_cast<EFI_PEI_CPU_IO_PPI*>(0xC0010000);
  old->ServicesTable.PciCfg = reinterpret_cast<EFI_PEI_PCI_CFG2_PPI*>(0xC0020000);
  // Nulls in the first and last slots would survive a plain copy of the old table, and the
  // comparison with the template below would fail.
  old->ServicesTable.InstallPpi = nullptr;  // stands for a slot into the old image
  old->ServicesTable.RegisterForShadow = nullptr;
  // MigrationDue and PermanentMemoryReady both start at 1, but only the second may still be 1 in
  // the new record.
  old->MigrationDue = 1;
  old->PermanentMemoryReady = 1;
  old->PpiCount = 9;
  old->RecordTag = 0x1234;  // carried, never rewritten
  auto fresh = std::make_unique<CorePrivateData>();
  // Saved before the call, so the later check compares with the value the old record had going in.
  EFI_HOB_HANDOFF_INFO_TABLE* handoff = old->HandoffHob;
  SetUpRecord(fresh.get(), nullptr, old);  // the SEC record is not read at re-entry
  EFI_PEI_SERVICES want = ServicesTableTemplate;
  want.CpuIo = old->ServicesTable.CpuIo;
  want.PciCfg = old->ServicesTable.PciCfg;
  EXPECT_EQ(std::memcmp(&fresh->ServicesTable, &want, sizeof(want)), 0);
  // A pointer copied unchanged would still lead into the old record's table.
  EXPECT_EQ(fresh->ServicesPointer, &fresh->ServicesTable);
  EXPECT_EQ(fresh->RecordTag, 0x1234u);
  EXPECT_EQ(fresh->MigrationDue, 0);
  EXPECT_EQ(fresh->PermanentMemoryReady, 1);
  EXPECT_EQ(fresh->PpiCount, 9);
  EXPECT_EQ(fresh->HandoffHob, handoff);
  // The anchor has to move too, or callers that find the services through it would keep using the
  // old table.
  EXPECT_EQ(ReadServicesAnchor(), ServicesOf(fresh.get()));
}

}  // namespace
