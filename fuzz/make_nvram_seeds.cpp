// Seeds for the variable-store harness, written by the image library's store builder in
// the harness's input form: geometry bytes, the block map, then the record area up to its
// last written byte.
#include <cstdio>
#include <string>

#include "nvram/store_format.h"
#include "tools/fwimage/lib/nvram_store.h"

using namespace fwimage;

namespace {

const EFI_GUID kVendor = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
// The harness turns byte 4 into 2 + 4 % 7 = 6 blocks and byte 28 into 128 + 32 * 28 = 1024 bytes,
// so this and the two bytes Write puts first must change together.
const NvramGeometry kGeometry{6, 1024};  // harness bytes 4 and 28

NvramRecordSpec Rec(std::u16string name, Bytes data) { return NvramVariable(std::move(name), kVendor, std::move(data)); }

std::vector<NvramRecordSpec> Records() {
  std::vector<NvramRecordSpec> out;
  NvramRecordSpec setup = Rec(u"Setup", Bytes(40, 0x11));
  setup.narrow = true;
  setup.key = 0xFC;
  NvramRecordSpec old = setup;
  // Same name, GUID and data as the active record placed after it, so a lookup has to pass over
  // this one first.
  old.active = false;
  out.push_back(old);
  out.push_back(setup);
  NvramRecordSpec mti = Rec(u"MemoryTypeInformation", Bytes(64, 0x22));
  mti.nameAttributes = NAME_RUNTIME | NAME_BOOT_SERVICE;
  out.push_back(mti);
  // U+0101 does not fit in one byte, so this name needs 16-bit characters.
  NvramRecordSpec ext = Rec(u"Ext\u0101", {1, 2, 3});
  ext.extension = 0x12345678;
  out.push_back(ext);
  NvramRecordSpec lost = Rec(u"Lost", {});
  lost.key = 0x42;
  out.push_back(lost);
  // Vara to Varl bring the data alone to 867 bytes, past the 0x1F0 where the is-gap map ends block
  // 0's data.
  for (int i = 0; i < 12; i++) out.push_back(Rec(u"Var" + std::u16string(1, (char16_t)(u'a' + i)), Bytes(60, (uint8_t)i)));
  return out;
}

void Write(const std::string& dir, const char* name, bool map, std::vector<NvramMapEntry> entries) {
  NvramStoreWriter w(kGeometry, map, entries);
  for (const NvramRecordSpec& r : Records()) w.Place(r);
  const Bytes& store = w.Store();
  Bytes seed = {4, 28};
  // The map goes first because the harness takes its 8 * 6 + 2 = 50 bytes before any record bytes.
  seed.insert(seed.end(), store.begin() + kGeometry.MapStart(), store.end());
  // A physical offset, so blocks the map skips are counted too.
  size_t used = w.Physical(w.Next());
  seed.insert(seed.end(), store.begin(), store.begin() + used);
  WriteFile(dir + "/" + name, seed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_nvram_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // One entry per block, so the 6 must follow kGeometry.
  std::vector<NvramMapEntry> none(6, NvramMapEntry{0, 0});
  Write(dir, "plain", false, none);
  std::vector<NvramMapEntry> next = none;
  next[0].flags = BLOCK_NEXT_IS_GAP;  // block 1
  Write(dir, "next-is-gap", true, next);
  std::vector<NvramMapEntry> dataEnd = none;
  dataEnd[0].dataEnd = 0x1F0;
  dataEnd[1].flags = BLOCK_IS_GAP;  // 0x1F0 to the end of block 1
  Write(dir, "is-gap", true, dataEnd);
  std::vector<NvramMapEntry> first = none;
  first[0].flags = BLOCK_IS_GAP;  // block 0
  Write(dir, "first-block", true, first);
  return 0;
}
