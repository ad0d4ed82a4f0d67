/*
 * Turns a VolumeSpec into the bytes of a firmware volume, and wraps a finished volume as a file
 * that another volume can hold. BuildVolume checks the spec, fixes the header layout, builds the
 * files and gives them offsets, and only then chooses the length. It fills a buffer of that length
 * with the erase value and copies the pieces in. The volume-top file comes after the others, since
 * its place is counted back from the end, and the header last, since it records the length and the
 * space used. HeaderLayout and Placement carry the results from step to step.
 */
#include "tools/fwimage/lib/volume.h"

#include <algorithm>

#include "tools/fwimage/lib/section.h"

namespace fwimage {

namespace {

// Offsets count from the start of the volume. 0 can stand for "none" because LayoutHeader refuses
// an extended header that starts inside the volume header.
struct HeaderLayout {
  size_t headerLength = kVolumeHeaderSize;
  size_t extOffset = 0;  // 0: none
  size_t extSize = 0;
  size_t firstFile = kVolumeHeaderSize;
};

// Entries follow each other at multiples of 4, as the extended header itself ends at one.
size_t ExtEntriesSize(const VolumeSpec& spec) {
  size_t n = 0;
  // A used-size entry counts 4 data bytes whatever e.data holds, as WriteExtHeader puts the
  // computed value there. Other entries round up: 5 data bytes take 4 + 5 = 9, so 12.
  for (const ExtEntry& e : spec.extEntries) n += AlignUp(4 + (e.type == kExtTypeUsedSize ? 4 : e.data.size()), 4);
  return n;
}

HeaderLayout LayoutHeader(const VolumeSpec& spec) {
  HeaderLayout h;
  // 0x38 fixed bytes, then 8 per block-map entry and 8 for the terminator. An empty map still gets
  // one entry made from blockSize, so the shortest header is 72 bytes.
  h.headerLength = 0x38 + 8 * ((spec.blockMap.empty() ? 1 : spec.blockMap.size()) + 1);
  h.firstFile = h.headerLength;
  if (!spec.extEntries.empty() && !spec.fvName) throw Error("volume: extended-header entries need an FvName");
  if (!spec.fvName) return h;
  // 20 is the name GUID and the 32-bit size. The extHeaderExtra bytes come after the entries and
  // keep the erase value.
  h.extSize = 20 + spec.extHeaderExtra + ExtEntriesSize(spec);
  if (h.extSize > 0xFFFF) throw Error("volume: extended header of " + std::to_string(h.extSize) + " bytes");
  if (spec.extHeaderOffset) {
    h.extOffset = *spec.extHeaderOffset;
    if (h.extOffset < h.headerLength) throw Error("volume: extended header inside the volume header");
  } else {
    // Puts the end, not the start, at a multiple of 8, because the first file begins there. With a
    // 72-byte header and 20 bytes of extension the end is 96 and the offset 76.
    h.extOffset = AlignUp(h.headerLength + h.extSize, 8) - h.extSize;
  }
  h.firstFile = h.extOffset + h.extSize;
  return h;
}

// Rounds up for other values, but CheckSpec admits only powers of two as the volume's alignment,
// so the result is exact: 65536 gives 16.
int Log2(uint32_t v) {
  int n = 0;
  while ((1u << n) < v) n++;
  return n;
}

bool PowerOfTwo(uint64_t v) { return v && !(v & (v - 1)); }

// Bytes of pad file needed in front of a file at `pos` so that pos + pad + alignOffset is a
// multiple of align; 0 when already aligned. Pad files are at least 24 bytes, steps of 8.
size_t PadBefore(size_t pos, const VolumeFile& f, size_t index) {
  if (!PowerOfTwo(f.align)) throw Error("volume: file " + std::to_string(index) + ": alignment is not a power of two");
  if ((pos + f.alignOffset) % f.align == 0) return 0;
  // The range covers a whole cycle of remainders above the 24-byte minimum. At pos 72 with align
  // 4096 and alignOffset 24 the answer is 4000, as 72 + 4000 + 24 = 4096. When pos + alignOffset
  // is off by 4, no step of 8 can help and the loop runs out.
  for (size_t pad = 24; pad <= f.align + 24; pad += 8)
    if ((pos + pad + f.alignOffset) % f.align == 0) return pad;
  throw Error("volume: file " + FormatGuid(f.file.name) + ": alignment " + std::to_string(f.align) +
              " at file offset " + std::to_string(f.alignOffset) + " cannot be met (files follow at multiples of 8)");
}

// The buffer never grows: a piece past its end is an error.
void PlaceAt(Bytes& vol, size_t at, const Bytes& bytes) {
  if (at + bytes.size() > vol.size()) throw Error("volume: files do not fit");
  std::copy(bytes.begin(), bytes.end(), vol.begin() + (std::ptrdiff_t)at);
}

// `pieces` includes pad files, while `offsets` has one entry per file of the spec, in its order.
// The top file is held apart until the length is known; topIndex SIZE_MAX means there is none.
struct Placement {
  std::vector<std::pair<size_t, Bytes>> pieces;  // offset, bytes (pads and files)
  std::vector<size_t> offsets;
  size_t end = 0;         // after the last non-top file (rounded to 8)
  Bytes top;
  size_t topIndex = SIZE_MAX;
};

Placement PlaceFiles(const VolumeSpec& spec, size_t first) {
  Placement p;
  p.offsets.assign(spec.files.size(), 0);
  size_t pos = first;
  for (size_t i = 0; i < spec.files.size(); i++) {
    const VolumeFile& f = spec.files[i];
    if (f.top) {
      if (p.topIndex != SIZE_MAX) throw Error("volume: more than one volume-top file");
      p.topIndex = i;
      p.top = BuildFile(f.file, spec.erasePolarity);
      if (p.top.size() % 8) throw Error("volume: the volume-top file " + FormatGuid(f.file.name) + " is " +
                                        std::to_string(p.top.size()) + " bytes, not a multiple of 8");
      continue;
    }
    if (size_t pad = PadBefore(pos, f, i)) {
      p.pieces.push_back({pos, PadFile(pad, spec.erasePolarity)});
      pos += pad;
    }
    Bytes file = BuildFile(f.file, spec.erasePolarity);
    // Byte 19 of a file header is its Attributes field.
    if (file[19] & FFS_ATTRIB_LARGE_FILE && !GuidEqual(spec.fileSystem, kFirmwareFileSystem3Guid))
      throw Error("volume: file " + FormatGuid(f.file.name) + " is above 16 MiB, which only an FFS3 volume holds");
    p.offsets[i] = pos;
    size_t size = file.size();
    p.pieces.push_back({pos, std::move(file)});
    // The bytes up to the next multiple of 8 belong to no piece and keep the erase value from
    // BuildVolume.
    pos += AlignUp(size, 8);
  }
  p.end = pos;
  return p;
}

// Chooses FvLength: the one asked for, or the smallest multiple of the block size that holds
// everything (with room for a pad file before a top file).
uint64_t ChooseLength(const VolumeSpec& spec, const Placement& p) {
  if (spec.size) return spec.size;
  if (!spec.blockMap.empty()) return BlockMapLength(spec);
  uint64_t need = p.end + p.top.size();
  uint64_t len = AlignUp(need, spec.blockSize);
  if (!p.top.empty()) {
    uint64_t gap = len - need;
    // A gap of 8 or 16 bytes is too small for a pad file, so one more block is taken. With
    // 0x1000-byte blocks and a need of 0xFF0, the gap of 16 makes the length 0x2000.
    if (gap > 0 && gap < 24) len += spec.blockSize;
  }
  return len;
}

void PlaceTop(Bytes& vol, Placement& p, const VolumeSpec& spec) {
  // This wraps around when the top file is larger than the volume; the first condition below
  // catches that before `start` is used.
  size_t start = vol.size() - p.top.size();
  if (p.top.size() > vol.size() || start < p.end)
    throw Error("volume: files do not fit below the volume-top file: they need " + Hex(p.end + p.top.size() - vol.size()) +
                " bytes more than the volume's " + Hex(vol.size()));
  size_t gap = start - p.end;
  if (gap % 8) throw Error("volume: the volume-top file cannot follow the other files at a multiple of 8");
  if (gap > 0 && gap < 24) throw Error("volume: " + std::to_string(gap) + " bytes before the volume-top file, too few for a pad file; grow or shrink the volume");
  // The gap must be a file too: erase-value bytes there would read as the free space that ends the
  // file list, hiding the top file.
  if (gap) PlaceAt(vol, p.end, PadFile(gap, spec.erasePolarity));
  PlaceAt(vol, start, p.top);
  p.offsets[p.topIndex] = start;
}

void WriteExtHeader(Bytes& vol, const VolumeSpec& spec, const HeaderLayout& h, size_t usedSize) {
  Bytes name = GuidBytes(*spec.fvName);
  std::copy(name.begin(), name.end(), vol.begin() + (std::ptrdiff_t)h.extOffset);
  PutU32(vol, h.extOffset + 16, (uint32_t)h.extSize);
  size_t at = h.extOffset + 20;
  for (const ExtEntry& e : spec.extEntries) {
    Bytes data = e.data;
    if (e.type == kExtTypeUsedSize) data.assign(4, 0), PutU32(data, 0, (uint32_t)usedSize);
    size_t size = AlignUp(4 + data.size(), 4);
    if (size > 0xFFFF) throw Error("volume: extended-header entry of " + std::to_string(size) + " bytes");
    // Zeroes the whole entry first, so the padding after its data is 0 and not the erase value.
    std::fill_n(vol.begin() + (std::ptrdiff_t)at, size, 0);
    PutU16(vol, at, (uint16_t)size);
    PutU16(vol, at + 2, e.type);
    std::copy(data.begin(), data.end(), vol.begin() + (std::ptrdiff_t)at + 4);
    at += size;
  }
}

void WriteHeader(Bytes& vol, const VolumeSpec& spec, const HeaderLayout& h, size_t usedSize) {
  Bytes fs = GuidBytes(spec.fileSystem);
  // The files are already in the buffer, so the fill must stop at firstFile. It also covers any
  // gap between the two headers.
  std::fill(vol.begin(), vol.begin() + (std::ptrdiff_t)h.firstFile, spec.erasePolarity ? 0xFF : 0x00);
  std::fill(vol.begin(), vol.begin() + 16, 0);
  std::copy(fs.begin(), fs.end(), vol.begin() + 16);
  PutU64(vol, 0x20, vol.size());
  PutU32(vol, 0x28, EFI_FVH_SIGNATURE);
  // The alignment is stored as its power of two from bit 16 up; VolumeImageFile reads it back from
  // there.
  uint32_t attrs = spec.attributes | (spec.erasePolarity ? EFI_FVB2_ERASE_POLARITY : 0) |
                   ((uint32_t)Log2(spec.alignment) << 16);
  PutU32(vol, 0x2C, attrs);
  PutU16(vol, 0x30, (uint16_t)h.headerLength);
  // The checksum is taken over its own field too, so that must be 0 until the sum is known.
  PutU16(vol, 0x32, 0);
  PutU16(vol, 0x34, (uint16_t)h.extOffset);
  vol[0x36] = 0;
  vol[0x37] = EFI_FVH_REVISION;
  size_t at = 0x38;
  if (spec.blockMap.empty()) {
    PutU32(vol, at, (uint32_t)(vol.size() / spec.blockSize));
    PutU32(vol, at + 4, spec.blockSize);
    at += 8;
  }
  for (const auto& [count, length] : spec.blockMap) PutU32(vol, at, count), PutU32(vol, at + 4, length), at += 8;
  PutU64(vol, at, 0);
  // Every field within headerLength must be written by now. The extended header lies beyond it and
  // can follow without changing the sum.
  uint16_t sum = VolumeHeaderChecksum(vol, h.headerLength);
  PutU16(vol, 0x32, (uint16_t)(sum + (spec.corruptChecksum ? 1 : 0)));
  if (h.extOffset) WriteExtHeader(vol, spec, h, usedSize);
}

void CheckBlockMap(const VolumeSpec& spec) {
  uint64_t mapped = BlockMapLength(spec);
  if (spec.size && spec.size != mapped)
    throw Error("volume: the block map covers " + Hex(mapped) + " bytes, the volume is " + Hex(spec.size));
  for (const auto& [count, length] : spec.blockMap)
    if (!count || !length) throw Error("volume: a block-map entry of " + std::to_string(count) + " blocks of " + Hex(length) + " bytes");
  if (mapped > 0xFFFFFFFFull) throw Error("volume: the block map covers more than 4 GiB");
}

void CheckSpec(const VolumeSpec& spec) {
  if (!PowerOfTwo(spec.alignment)) throw Error("volume: alignment " + std::to_string(spec.alignment) + " is not a power of two");
  if (spec.size > 0xFFFFFFFFull) throw Error("volume: size above 4 GiB");
  // With a block map the lengths come from its entries, so blockSize is not looked at.
  if (!spec.blockMap.empty()) return CheckBlockMap(spec);
  if (!spec.blockSize) throw Error("volume: block size 0");
  // A size of 0, which leaves the choice to ChooseLength, passes this test. Block size 0 must be
  // refused first, as this divides by it.
  if (spec.size % spec.blockSize)
    throw Error("volume: size " + Hex(spec.size) + " is not a multiple of the block size " + Hex(spec.blockSize));
}

}  // namespace

VolumeFile VolumeImageFile(const EFI_GUID& name, const Bytes& volume) {
  uint32_t attributes = 0;
  GetU32(volume, 0x2C, &attributes);
  size_t align = (size_t)1 << ((attributes >> 16) & 0x1F);
  VolumeFile f;
  f.file.name = name;
  f.file.type = EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE;
  f.file.data = FvImageSection(volume);
  // Section data already falls on multiples of 4, so no pad is needed.
  if (align <= 4) return f;
  // The volume follows the pad and its own section's header: at a multiple of the stated part.
  size_t stated = align >= 16 ? StatedAlignment(align) : std::min<size_t>(align, 8);
  size_t header = f.file.data.size() - volume.size();
  // Counted from the start of the file's data: with a 4-byte section header and 16 stated, the pad
  // is 12 and the volume starts at 16.
  size_t pad = (stated - header % stated) % stated;
  if (pad && pad < 4) pad += stated;
  // The pad's own 4-byte header is part of it, so a pad of 4 is an empty RAW section.
  if (pad) f.file.data = SectionStream({Section(EFI_SECTION_RAW, Bytes(pad - 4, 0)), f.file.data});
  f.file.attributes = align >= 16 ? AlignmentAttributes(stated) : 0;
  // The full alignment is kept even where the attribute states less; PadBefore uses it with
  // alignOffset to place the volume inside, not the file's first byte.
  f.align = align;
  f.alignOffset = (kFileHeaderSize + pad + header) % align;
  return f;
}

// Gives the value that brings the 16-bit sum to 0, provided the checksum field holds 0 during the
// call. A sum of 0 gives 0x10000, which the cast turns into 0.
uint16_t VolumeHeaderChecksum(const Bytes& header, size_t headerLength) {
  return (uint16_t)(0x10000 - Sum16(header, 0, headerLength));
}

size_t FirstFileOffset(const VolumeSpec& spec) { return LayoutHeader(spec).firstFile; }

uint64_t BlockMapLength(const VolumeSpec& spec) {
  uint64_t n = 0;
  // Widened before multiplying: 0x10000 blocks of 0x10000 bytes would wrap to 0 in 32 bits.
  for (const auto& [count, length] : spec.blockMap) n += (uint64_t)count * length;
  return n;
}

BuiltVolume BuildVolume(const VolumeSpec& spec) {
  CheckSpec(spec);
  HeaderLayout h = LayoutHeader(spec);
  Placement p = PlaceFiles(spec, h.firstFile);
  uint64_t length = ChooseLength(spec, p);
  // Matters when the length comes from the spec or its block map; a computed one already holds the
  // files.
  if (length < h.firstFile || length < p.end)
    throw Error("volume: files do not fit in " + Hex(length) + " bytes: they need " + Hex(std::max<uint64_t>(h.firstFile, p.end)));
  BuiltVolume out;
  out.bytes.assign((size_t)length, spec.erasePolarity ? 0xFF : 0x00);
  for (auto& [at, bytes] : p.pieces) PlaceAt(out.bytes, at, bytes);
  if (p.topIndex != SIZE_MAX) PlaceTop(out.bytes, p, spec);
  // With a top file the used size is the whole volume, otherwise it ends after the last file.
  WriteHeader(out.bytes, spec, h, p.topIndex != SIZE_MAX ? out.bytes.size() : p.end);
  // Taken after PlaceTop, which replaces the top file's placeholder 0 with its real offset.
  out.fileOffsets = p.offsets;
  return out;
}

}  // namespace fwimage
