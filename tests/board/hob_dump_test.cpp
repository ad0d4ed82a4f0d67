// The DXE stand-in's HOB dump, run on the host: one decoded line per HOB, and a damaged list
// reported at the HOB that breaks it, never walked beyond.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/qemu/board_map.h"
#include "board/qemu/dxe/hob_dump.h"
#include "pi/dxe_handoff.h"
#include "pi/hob.h"
#include "tests/sim/machine.h"

namespace {

// Takes the place of the debug port and gathers each byte written to it, so the tests can read the
// dump as text.
class Console : public sim::Device {
 public:
  uint32_t Read(uint16_t, uint8_t) override { return 0; }
  void Write(uint16_t, uint8_t, uint32_t value) override { text += (char)value; }
  std::string text;
};

// A HOB list in a buffer, HOB by HOB, closed by End().
class ListBuilder {
 public:
  // The buffer holds 2048 zeroed 64-bit words, 16 KiB, which gives HOBs their 8-byte alignment. It
  // is never resized, so pointers returned by Add stay valid while the builder lives.
  ListBuilder() : words_(2048, 0) {
    auto* h = Add<EFI_HOB_HANDOFF_INFO_TABLE>(EFI_HOB_TYPE_HANDOFF);
    h->Version = EFI_HOB_HANDOFF_TABLE_VERSION;
    h->BootMode = 0x20;
    h->EfiMemoryBottom = 0x04000000;
    h->EfiMemoryTop = 0x08000000;
    h->EfiFreeMemoryBottom = 0x04001000;
    h->EfiFreeMemoryTop = 0x07000000;
  }
  template <typename T>
  T* Add(uint16_t type, uint16_t length = sizeof(T)) {
    auto* hob = reinterpret_cast<T*>(Bytes() + at_);
    reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobType = type;
    reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobLength = length;
    // The HOB keeps the length it was given, while the cursor moves to the next multiple of 8: a
    // length of 20 advances it by 24. There is no check for room in the buffer.
    at_ += (length + 7) & ~7u;
    return hob;
  }
  // Must come after the last Add. It appends the end HOB and replaces the constructor's
  // free-memory bottom with the address just past that 8-byte HOB, so the hand-off fields agree
  // with the real buffer.
  const void* End() {
    auto* end = Add<EFI_HOB_GENERIC_HEADER>(EFI_HOB_TYPE_END_OF_HOB_LIST);
    auto* h = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(Bytes());
    h->EfiEndOfHobList = (uintptr_t)end;
    h->EfiFreeMemoryBottom = (uintptr_t)end + 8;
    return Bytes();
  }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }

 private:
  std::vector<uint64_t> words_;
  size_t at_ = 0;
};

class HobDumpTest : public ::testing::Test {
 protected:
  // The simulated machine is shared by all tests, so it is reset before this test's console is
  // attached.
  HobDumpTest() {
    sim::Machine::Get().Reset();
    sim::Machine::Get().Attach(BOARD_DEBUG_PORT, BOARD_DEBUG_PORT, &console);
  }
  // Only text closed by a newline counts as a line; an unfinished tail is left out.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = console.text.find('\n', from)) != std::string::npos; from = nl + 1)
      lines.push_back(console.text.substr(from, nl - from));
    return lines;
  }
  Console console;
};

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Ranges are printed with their end, not their length, so the expected ends are sums: 0x07DE7000 +
// 0x203000 gives 0x07FEA000, and 0x100000 + 0x7F00000 gives 0x08000000.
TEST_F(HobDumpTest, EveryKindOfHobGetsOneDecodedLine) {
  ListBuilder b;
  auto* a = b.Add<EFI_HOB_MEMORY_ALLOCATION>(EFI_HOB_TYPE_MEMORY_ALLOCATION);
  a->AllocDescriptor = {{}, 0x07DE7000, 0x203000, EfiACPIMemoryNVS, {}};
  auto* r = b.Add<EFI_HOB_RESOURCE_DESCRIPTOR>(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR);
  r->ResourceType = EFI_RESOURCE_SYSTEM_MEMORY;
  r->PhysicalStart = 0x100000;
  r->ResourceLength = 0x7F00000;
  // The length is the 24-byte GUID HOB header plus two 8-byte table entries, 40 in all; the dump
  // reports both the 16 data bytes and the 40.
  auto* g = b.Add<EFI_HOB_GUID_TYPE>(EFI_HOB_TYPE_GUID_EXTENSION, 24 + 16);
  g->Name = gEfiMemoryTypeInformationGuid;
  const EFI_MEMORY_TYPE_INFORMATION table[2] = {{5, 48}, {14, 0}};
  std::memcpy(g + 1, table, sizeof table);
  auto* fv = b.Add<EFI_HOB_FIRMWARE_VOLUME>(EFI_HOB_TYPE_FV);
  fv->BaseAddress = 0xFF600000;
  fv->Length = 0x100000;
  auto* fv2 = b.Add<EFI_HOB_FIRMWARE_VOLUME2>(EFI_HOB_TYPE_FV2);
  fv2->BaseAddress = 0x07FE7010;
  fv2->Length = 0x3000;
  b.Add<EFI_HOB_CPU>(EFI_HOB_TYPE_CPU)->SizeOfMemorySpace = 40;
  b.Add<EFI_HOB_GENERIC_HEADER>(EFI_HOB_TYPE_UNUSED, 16);
  EXPECT_TRUE(dxe::DumpHobList(b.End()));
  std::vector<std::string> lines = Lines();
  // Nine lines are the hand-off HOB, the seven added here and the end HOB. The exact count also
  // catches a HOB that is printed twice.
  ASSERT_EQ(lines.size(), 9u) << console.text;
  EXPECT_TRUE(Has(lines, "hand-off: version 0x0009, boot mode 0x20 (recovery), memory 0x04000000-0x08000000"));
  EXPECT_TRUE(Has(lines, "allocation 0x07DE7000-0x07FEA000 EfiACPIMemoryNVS, length 48"));
  EXPECT_TRUE(Has(lines, "system memory 0x00100000-0x08000000"));
  EXPECT_TRUE(Has(lines, "memory-type table, 16 bytes: 5:48 14:0, length 40"));
  EXPECT_TRUE(Has(lines, "firmware volume 0xFF600000-0xFF700000, length 24"));
  EXPECT_TRUE(Has(lines, "firmware volume (FV2) 0x07FE7010-0x07FEA010"));
  EXPECT_TRUE(Has(lines, "CPU: 40 memory address bits"));
  EXPECT_TRUE(Has(lines, "unused, length 16"));
  EXPECT_TRUE(Has(lines, "end of the HOB list"));
}

TEST_F(HobDumpTest, ADamagedLengthIsReportedAndNothingBeyondItIsRead) {
  ListBuilder b;
  b.Add<EFI_HOB_CPU>(EFI_HOB_TYPE_CPU);
  auto* bad = b.Add<EFI_HOB_FIRMWARE_VOLUME>(EFI_HOB_TYPE_FV);
  b.Add<EFI_HOB_CPU>(EFI_HOB_TYPE_CPU);
  const void* list = b.End();
  // Damaged only after End, because Add uses the length to place the next HOB. The value equals
  // the whole 16 KiB buffer, so from this HOB it reaches beyond the buffer too.
  bad->Header.HobLength = 0x4000;  // far past the end HOB
  EXPECT_FALSE(dxe::DumpHobList(list));
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u) << console.text;  // hand-off, the first CPU HOB, the report
  EXPECT_TRUE(Has(lines, "CPU: "));
  EXPECT_TRUE(Has(lines, "DXE: HOB list damaged: the HOB at 0x"));
  // The damaged HOB must not be decoded as a volume before its length is rejected, and the count
  // of three shows that the CPU HOB behind it was not reached.
  EXPECT_FALSE(Has(lines, "firmware volume"));
  EXPECT_FALSE(Has(lines, "end of the HOB list"));
}

// A pool that starts with a PPI descriptor is named by the GUID it points at, read only when
// all 16 bytes lie inside the pool or inside flash: not one reaching past the pool's end, nor
// one at the top of flash whose last bytes would lie past 4 GiB.
TEST_F(HobDumpTest, APoolsDescriptorGuidIsReadOnlyWhenItLiesWhole) {
  for (int reach : {0, 1, 2}) {
    ListBuilder b;
    auto* pool = b.Add<EFI_HOB_GENERIC_HEADER>(EFI_HOB_TYPE_MEMORY_POOL, 8 + 32);
    auto* data = reinterpret_cast<uint8_t*>(pool + 1);
    const EFI_GUID name = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    std::memcpy(data + 16, &name, sizeof name);
    // Flags 0x80000010; the GUID at the pool's bytes 16-31, or 8 bytes later, or near 4 GiB.
    const uint32_t flags = 0x80000010u;
    const uint32_t at = reach == 0 ? (uint32_t)(uintptr_t)(data + 16)
                        : reach == 1 ? (uint32_t)(uintptr_t)(data + 24)
                                     : 0xFFFFFFF8u;
    std::memcpy(data, &flags, 4);
    std::memcpy(data + 4, &at, 4);
    EXPECT_TRUE(dxe::DumpHobList(b.End()));
    EXPECT_EQ(Has(Lines(), "a PPI descriptor for 12345678-9ABC-DEF0-0102-030405060708"), reach == 0)
        << reach << ": " << console.text;
    EXPECT_FALSE(reach != 0 && Has(Lines(), "a PPI descriptor for")) << reach;
    console.text.clear();
  }
}

}  // namespace
