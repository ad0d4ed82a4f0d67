// The walk follows the firmware reader's rules but goes on past damage where the header
// still gives a size, so that one bad record does not hide the rest of the store.
#include "tools/fwimage/lib/inspect_nvram.h"

#include "nvram/guid_key.h"
#include "nvram/store_format.h"

namespace fwimage {

namespace {

// Walks a variable store record by record and collects what it finds, including the reason the
// walk ended. Records are addressed by logical offsets that run on as if the gap in the store did
// not exist; this class turns them into positions in the image, and the decoding helpers read
// through it. ParseNvramStore settles the map and the gap first, because the translation depends
// on them, then calls WalkOne until it returns false. InspectNvram works out where in the image
// the store lies.
class LogicalStore {
 public:
  LogicalStore(const Bytes& image, size_t offset, const NvramGeometry& g, const NvramGap& gap)
      : b_(image), base_(offset), g_(g), gap_(gap) {
    length_ = g.MapStart();
    // The logical length is the part before the gap plus the part between the gap and the map.
    // With the map at 0x1F000 and a gap [0x8000, 0xA000) it is 0x8000 + 0x15000 = 0x1D000. A gap
    // reaching the map adds 0 instead of wrapping.
    if (gap.usable) length_ = gap.start + (gap.end < g.MapStart() ? g.MapStart() - gap.end : 0);
  }
  uint32_t Length() const { return length_; }
  // With a gap [0x8000, 0xA000), logical 0x7FFF stays put and 0x8000 becomes 0xA000.
  uint32_t Physical(uint32_t x) const { return gap_.usable && x >= gap_.start ? x + (gap_.end - gap_.start) : x; }
  uint8_t Byte(uint32_t x) const { return b_[base_ + Physical(x)]; }
  // Built from single bytes, little-endian, because a word may straddle the gap and then is not
  // contiguous in the image.
  uint32_t Word(uint32_t x) const {
    return Byte(x) | (uint32_t)Byte(x + 1) << 8 | (uint32_t)Byte(x + 2) << 16 | (uint32_t)Byte(x + 3) << 24;
  }
  // Compares by subtraction, since x + n could overflow 32 bits.
  bool Contains(uint32_t x, uint32_t n) const { return x <= length_ && n <= length_ - x; }
  size_t At(uint32_t x) const { return base_ + Physical(x); }  // offset in the inspected buffer

 private:
  // A reference, so the image must outlive this object.
  const Bytes& b_;
  size_t base_;
  NvramGeometry g_;
  NvramGap gap_;
  uint32_t length_ = 0;
};

// The name from `at` up to its terminator before `end`; false when there is none.
bool ReadName(const LogicalStore& s, ParsedNvramRecord& r, uint32_t at, uint32_t end) {
  const uint32_t unit = r.narrow ? 1 : 2;
  for (; at + unit <= end; at += unit) {
    char16_t c = r.narrow ? s.Byte(at) : (char16_t)(s.Byte(at) | s.Byte(at + 1) << 8);
    if (c == 0) {
      r.dataOffset = at + unit;
      return true;
    }
    r.name.push_back(c);
  }
  return false;
}

// Size must already be known to fit the record area, because the reads here are bounded only by
// the record's end. Fields decoded before damage is met stay filled in.
void DecodeFields(const LogicalStore& s, ParsedNvramRecord& r) {
  r.fieldsRead = true;
  const uint32_t end = r.logical + r.size;
  uint32_t at = r.logical + NVRAM_RECORD_GUID;
  if (r.state & RECORD_GUID_KEY) {
    if (at + 1 > end) return void(r.damage = "the key lies past the record's Size");
    r.key = s.Byte(at);
    // A key outside the table is not damage; the rest of the record is still decoded.
    r.guidKnown = KeyToGuid(*r.key, &r.guid) == EFI_SUCCESS;
    at += 1;
  } else {
    if (at + 16 > end) return void(r.damage = "the vendor GUID runs past the record's Size");
    for (uint32_t i = 0; i < 16; i++) reinterpret_cast<uint8_t*>(&r.guid)[i] = s.Byte(at + i);
    at += 16;
  }
  // The extension is skipped unread; the test below catches one that passes the record's end.
  if (r.state & RECORD_EXTENDED) at += NVRAM_EXTENSION_SIZE;
  if (at >= end) return void(r.damage = "no name-attributes byte before the record's end");
  r.nameAttributes = s.Byte(at);
  r.narrow = r.nameAttributes & NAME_NARROW;
  if (!ReadName(s, r, at + 1, end)) return void(r.damage = "the name has no terminator before the record's end");
  // Data is whatever follows the name: a record at 0x100 of Size 0x20 whose data starts at 0x114
  // has 12 bytes.
  r.dataSize = end - r.dataOffset;
  for (uint32_t i = 0; i < r.dataSize && i < 16; i++) r.preview.push_back(s.Byte(r.dataOffset + i));
}

bool ErasedFrom(const LogicalStore& s, uint32_t x) {
  for (; x < s.Length(); x++)
    if (s.Byte(x) != 0xFF) return false;
  return true;
}

// One record at p; false ends the walk, with the reason in store.endReason.
bool WalkOne(const LogicalStore& s, uint32_t p, ParsedNvramStore& store, std::vector<Problem>* problems) {
  auto stop = [&](const std::string& why, bool damage) {
    store.end = p;
    store.endReason = why;
    // An offset past the record area has no position of its own, so the problem is placed at the
    // store's start.
    if (damage) problems->push_back({s.At(p < s.Length() ? p : 0), "nvram: logical " + Hex(p) + ": " + why});
    return false;
  };
  if (s.Physical(p) + 4 >= store.geometry.MapStart() || !s.Contains(p, 4)) return stop("record area full", false);
  uint32_t word = s.Word(p);
  // Tested before the record checks, so that the ordinary end of the records is not judged as a
  // header.
  if (word == NVRAM_ERASED_HEADER) {
    if (!ErasedFrom(s, p)) return stop("erased header, with records or data after it that no reader reaches", true);
    return stop("erased header", false);
  }
  ParsedNvramRecord r;
  r.logical = p;
  r.physical = s.Physical(p);
  r.size = word & NVRAM_SIZE_MASK;
  r.state = (uint8_t)(word >> 24);
  r.headerOk = nvram::HeaderValid(word);
  // A header that ends the walk is still shown, with what is wrong with it.
  auto last = [&](const std::string& why) {
    r.damage = why + "; the walk ends here";
    store.records.push_back(r);
    return stop(why, true);
  };
  // Size 0 would leave the caller's loop at the same offset forever.
  if (r.size == 0) return last("header " + Hex(word, 8) + " has Size 0");
  if (!r.headerOk) return last("header " + Hex(word, 8) + " fails its check");
  // Has to precede DecodeFields, which relies on it.
  if (!s.Contains(p, r.size)) return last("Size " + Hex(r.size) + " runs past the record area");
  DecodeFields(s, r);
  // Damage inside a record does not end the walk, because Size has passed its checks and still
  // leads to the next header.
  if (!r.damage.empty()) problems->push_back({s.At(p), "nvram: logical " + Hex(p) + ": " + r.damage});
  store.records.push_back(r);
  return true;
}

}  // namespace

ParsedNvramStore ParseNvramStore(const Bytes& image, size_t offset, const NvramGeometry& g,
                                 std::vector<Problem>* problems) {
  CheckNvramGeometry(g);
  if (!InRange(image.size(), offset, g.Size())) throw Error("nvram: the store does not fit the image");
  ParsedNvramStore store;
  store.offset = offset;
  store.geometry = g;
  // The map and gap functions get the store alone, with offsets from its start, while LogicalStore
  // reads the whole image so that At gives offsets in the inspected buffer.
  Bytes bytes = Slice(image, offset, g.Size());
  store.map = NvramMapInForce(bytes, g);
  store.gap = FindNvramGap(bytes, g);
  if (store.gap.declared && !store.gap.usable)
    problems->push_back({offset + g.MapStart(), "nvram: the map declares a gap [" + Hex(store.gap.start) + ", " +
                                                    Hex(store.gap.end) + ") that cannot be used; read without a gap"});
  LogicalStore s(image, offset, g, store.gap);
  // The step uses the record just added; WalkOne returns true only after pushing one whose Size is
  // not 0.
  for (uint32_t p = 0; WalkOne(s, p, store, problems); p += store.records.back().size) {
  }
  return store;
}

bool IsNvramStoreAlone(const Bytes& image) { return image.size() == (size_t)NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE; }

NvramInspection InspectNvram(const Bytes& image, const GuidNames& names) {
  NvramInspection out;
  const NvramGeometry g{NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};
  size_t offset = 0;
  if (!IsNvramStoreAlone(image)) {
    // The image is taken to end at 4 GiB, so one of 16 MiB starts at 0xFF000000. The tests run in
    // this order because each subtraction is meaningful only once the test before it has passed.
    const uint64_t size = image.size(), base = (1ull << 32) - size;
    if (size > (1ull << 32) || base > NVRAM_STORE_BASE || NVRAM_STORE_BASE - base + g.Size() > size) return out;
    offset = (size_t)(NVRAM_STORE_BASE - base);
  }
  out.found = true;
  out.text = FormatNvramStore(ParseNvramStore(image, offset, g, &out.problems), names);
  return out;
}

NvramInspection InspectNvramAt(const Bytes& image, size_t offset, const NvramGeometry& g, const GuidNames& names) {
  NvramInspection out;
  out.found = true;
  out.text = FormatNvramStore(ParseNvramStore(image, offset, g, &out.problems), names);
  return out;
}

}  // namespace fwimage
