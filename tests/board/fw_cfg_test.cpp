// The fw_cfg directory reader against a simulated device: files found by name, and a
// directory whose count no selector could name read only as far as the selectors go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "board/qemu/lib/fw_cfg.h"
#include "tests/sim/machine.h"
#include "tests/support/core_fixture.h"

namespace {

// Selector 0x510, data 0x511, port access only; reads past an item give 0.
class FwCfgDevice : public sim::Device {
 public:
  uint32_t Read(uint16_t port, uint8_t) override {
    if (port != 0x511) return 0;
    ++reads;
    const std::vector<uint8_t>& item = selected_ == 0 ? signature_ : selected_ == 1 ? id_ : directory;
    return offset_ < item.size() ? item[offset_++] : 0;
  }
  void Write(uint16_t port, uint8_t, uint32_t value) override {
    if (port == 0x510) selected_ = (uint16_t)value, offset_ = 0;
  }
  void Add(uint32_t size, uint16_t selector, const char* name) {
    const uint8_t head[8] = {(uint8_t)(size >> 24), (uint8_t)(size >> 16), (uint8_t)(size >> 8), (uint8_t)size,
                             (uint8_t)(selector >> 8), (uint8_t)selector, 0, 0};
    directory.insert(directory.end(), head, head + 8);
    char padded[56] = {};
    strncpy(padded, name, sizeof padded);
    directory.insert(directory.end(), padded, padded + 56);
  }
  void Count(uint32_t n) {
    for (int i = 0; i < 4; i++) directory[i] = (uint8_t)(n >> (24 - 8 * i));
  }
  std::vector<uint8_t> directory = std::vector<uint8_t>(4, 0);
  size_t reads = 0;

 private:
  std::vector<uint8_t> signature_ = {'Q', 'E', 'M', 'U'}, id_ = {1, 0, 0, 0};
  uint16_t selected_ = 0;
  size_t offset_ = 0;
};

class FwCfgTest : public coretest::CoreTest {
 protected:
  FwCfgTest() { sim::Machine::Get().Attach(0x510, 0x51B, &device); }
  FwCfgDevice device;
};

TEST_F(FwCfgTest, FindsAFileByItsName) {
  device.Add(40, 0x20, "etc/e820");
  device.Add(300, 0x21, "opt/recovery.img");
  device.Count(2);
  board::FwCfgFile file{};
  ASSERT_EQ(board::FwCfgFindFile("opt/recovery.img", &file), EFI_SUCCESS);
  EXPECT_EQ(file.Selector, 0x21);
  EXPECT_EQ(file.Size, 300u);
  EXPECT_EQ(board::FwCfgFindFile("opt/recovery", &file), EFI_NOT_FOUND);
}

// A count of 0xFFFFFFFF would have the reader go through four billion entries; only the
// 0x3FE0 files the 14-bit selectors can name are read. In a child an alarm ends, so that
// an endless read fails instead of hanging.
TEST_F(FwCfgTest, DirectoryCountBeyondTheSelectorsIsBounded) {
  device.Add(40, 0x20, "etc/e820");
  device.Count(0xFFFFFFFFu);
  sim::Machine::Get().tracing = false;
  EXPECT_EXIT(
      {
        alarm(10);
        board::FwCfgFile file{};
        bool ok = board::FwCfgFindFile("opt/recovery.img", &file) == EFI_NOT_FOUND;
        ok = ok && device.reads == 4 + 4 + 4 + 64u * 0x3FE0;  // signature, ID, count, the entries
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
