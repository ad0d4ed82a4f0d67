// Both checkpoint maps, entry by entry, through the checkpoint listener onto port 0x80.
#include <gtest/gtest.h>

#include "platform/checkpoint.h"
#include "tests/platform/fake_services.h"
#include "tests/sim/machine.h"

namespace {

struct MapCase {
  const char* name;
  const status_code::CheckpointMapEntry* map;
  UINT32 type;
  size_t entries;
};

// Every entry of each map, the last one included, shows its checkpoint for a report of its
// map's type, and the first entry of a value is the one that counts.
TEST(CheckpointMaps, EveryEntryShowsItsCheckpoint) {
  const MapCase maps[] = {{"progress", status_code::ProgressCheckpointMap, EFI_PROGRESS_CODE, 28},
                          {"error", status_code::ErrorCheckpointMap, EFI_ERROR_CODE | EFI_ERROR_MAJOR, 26}};
  platform_test::FakeServices fake;
  for (const MapCase& m : maps) {
    size_t n = 0;
    for (; m.map[n].Value != 0; ++n) {
      SCOPED_TRACE(::testing::Message() << m.name << " entry " << n);
      bool first = true;
      for (size_t k = 0; k < n; ++k) first = first && m.map[k].Value != m.map[n].Value;
      if (!first) continue;
      sim::Machine::Get().Reset();
      sim::PostCodeRecorder post;
      sim::Machine::Get().Attach(0x80, 0x80, &post);
      status_code::CheckpointListener(fake.ps(), m.type, m.map[n].Value);
      EXPECT_EQ(post.codes, (std::vector<uint8_t>{m.map[n].Checkpoint}));
    }
    EXPECT_EQ(n, m.entries) << m.name;
  }
}

}  // namespace
