// Volumes and files for inspect: headers checked and reported, files walked the way the
// core walks them, and the flash scanned for every volume it holds.
#include "tools/fwimage/lib/inspect.h"

#include <algorithm>

#include "pi/firmware_file.h"
#include "pi/firmware_volume.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/inspect_walk.h"
#include "tools/fwimage/lib/section.h"

namespace fwimage {

using inspect_walk::Walk;

namespace {

// Takes the logical state, after the erase polarity is undone. Bits accumulate over a file's life,
// so later stages are tested first: 0x1F is "deleted" although its valid bits are still set, and
// 0x07 is "valid". ParseFile, EndOfList and ResumeAfter compare these strings, so a renamed state
// must change there too.
std::string StateName(uint8_t st) {
  if (st & 0x80 || st & 0x40) return "invalid-state";
  if (st & EFI_FILE_HEADER_INVALID) return "header-invalid";
  if (st & EFI_FILE_DELETED) return "deleted";
  if (st & EFI_FILE_MARKED_FOR_UPDATE) return "marked-for-update";
  if (st & EFI_FILE_DATA_VALID) return "valid";
  if (st & EFI_FILE_HEADER_VALID) return "header-valid";
  if (st & EFI_FILE_HEADER_CONSTRUCTION) return "under-construction";
  return "erased";
}

// The data of the other types is not a section stream and must not be parsed as one.
bool HasSections(uint8_t type) {
  return type != EFI_FV_FILETYPE_RAW && type != EFI_FV_FILETYPE_FFS_PAD && type != EFI_FV_FILETYPE_ALL;
}

// An empty range counts as erased. There is no bounds check, so `to` must not exceed the buffer.
bool AllErased(const Bytes& b, size_t from, size_t to, uint8_t erased) {
  for (size_t i = from; i < to; i++)
    if (b[i] != erased) return false;
  return true;
}

// Needs 24 readable bytes at pos, which the loop in ParseVolumeIn makes sure of.
ParsedFile ReadFileHeader(const Bytes& b, size_t pos, const ParsedVolume& v, const Walk& w) {
  ParsedFile f;
  f.offset = pos;
  f.decoded = w.decoded;
  f.name = GuidAt(b, pos);
  f.type = b[pos + 18];
  f.attributes = b[pos + 19];
  // The four bytes read include the state at byte 23, which the mask removes from the 24-bit size.
  f.size = U32At(b, pos + 20) & 0xFFFFFF;
  f.dataAlignment = AlignmentOfAttributes(f.attributes);
  f.storedState = b[pos + 23];
  f.state = v.erasePolarity ? (uint8_t)~f.storedState : f.storedState;
  f.stateName = StateName(f.state);
  return f;
}

// A state that ends the file list: free space when everything after it is erased.
size_t EndOfList(const Bytes& b, size_t pos, size_t end, ParsedFile& f, ParsedVolume& v, const Walk& w) {
  uint8_t erased = v.erasePolarity ? 0xFF : 0x00;
  // The comma expression records the free tail and returns 0, which ends the walk without a
  // report.
  if (f.stateName == "erased" && AllErased(b, pos, end, erased)) return v.freeTail = end - pos, 0;
  // An erased header is not a file, so it is left out of the list even when stray bytes follow it.
  if (f.stateName != "erased") v.files.push_back(f);
  w.Report(pos, "file list ends here: state " + Hex(f.storedState, 2) + " (" + f.stateName + ")" +
                    (AllErased(b, pos + 24, end, erased) ? "" : ", with non-erased bytes after it"));
  return 0;
}

// Reads one file at `pos`; returns the next position, or 0 to end the walk.
// FFS3's large files: the 24-bit Size is replaced by a 64-bit one after the header.
void ReadLargeSize(const Bytes& b, size_t pos, size_t end, const ParsedVolume& v, ParsedFile& f, const Walk& w) {
  if (!(f.attributes & FFS_ATTRIB_LARGE_FILE)) return;
  if (!v.ffs3) return w.Report(pos, "large-file attribute in an FFS2 volume; read as a 24-byte header");
  if (end - pos < kLargeFileHeaderSize) return;
  uint64_t size = U64At(b, pos + 24);
  f.headerSize = kLargeFileHeaderSize;
  // Saturates instead of truncating, so that a size of 0x100000020 does not pass for a 32-byte
  // file.
  f.size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
}

// A search that opens the first encapsulation answers from inside it: a dependency section
// behind one is not seen once the encapsulation can be opened.
void CheckDependencyFirst(const ParsedFile& f, const Walk& w) {
  const ParsedSection* encapsulation = nullptr;
  for (const ParsedSection& s : f.sections) {
    if (encapsulation && IsDependencySection(s.type))
      return w.Report(s.offset, "dependency section follows the encapsulation section at " +
                                    std::string(encapsulation->decoded ? "+" : "@") + Hex(encapsulation->offset, 8) +
                                    "; a search that opens the encapsulation never sees it");
    if (!encapsulation && IsEncapsulationSection(s.type)) encapsulation = &s;
  }
}

// The data-alignment attribute counts from the volume's start.
void CheckFileAlignment(const ParsedFile& f, const ParsedVolume& v, const Walk& w) {
  // A header at volume offset 0x48 puts its data at 0x60, which satisfies an alignment of 16 but
  // not one of 128.
  size_t data = f.offset + f.headerSize - v.offset;
  if (f.dataAlignment > 1 && data % f.dataAlignment)
    w.Report(f.offset, "file data at volume offset " + Hex(data) + " breaks the file's data alignment " + Hex(f.dataAlignment));
}

size_t ParseFile(const Bytes& b, size_t pos, size_t end, ParsedVolume& v, const Walk& w) {
  ParsedFile f = ReadFileHeader(b, pos, v, w);
  const std::string& st = f.stateName;
  if (st == "erased" || st == "invalid-state" || st == "header-valid" || st == "under-construction")
    return EndOfList(b, pos, end, f, v, w);
  v.files.push_back(f);
  ParsedFile& rf = v.files.back();
  if (st == "header-invalid") return pos + 24;
  ReadLargeSize(b, pos, end, v, rf, w);
  f.headerSize = rf.headerSize, f.size = rf.size;
  uint8_t checksum = b[pos + 17];
  size_t hs = f.headerSize;
  rf.headerChecksumOk = (uint8_t)(Sum8(b, pos, hs) - checksum - f.storedState) == 0;
  if (f.size < hs) return w.Report(pos, "file size " + std::to_string(f.size) + " below its header; walk ends"), 0;
  if (f.size > end - pos) return w.Report(pos, "file of " + Hex(f.size) + " bytes runs past the volume end " + Hex(end)), 0;
  if (st == "deleted") return pos + AlignUp(f.size, 8);
  rf.live = true;
  if (!rf.headerChecksumOk) return w.Report(pos, "file header checksum mismatch; walk ends"), 0;
  uint8_t dataSum = Sum8(b, pos + hs, f.size - hs);
  rf.dataChecksumOk = (f.attributes & FFS_ATTRIB_CHECKSUM) ? (uint8_t)(dataSum + checksum) == 0
                                                           : checksum == FFS_FIXED_CHECKSUM;
  if (!rf.dataChecksumOk) w.Report(pos, "file data checksum mismatch");
  CheckFileAlignment(rf, v, w);
  if (f.type == EFI_FV_FILETYPE_FFS_PAD) v.padBytes += f.size - hs;
  if (HasSections(f.type)) rf.sections = inspect_walk::ParseStream(b, pos + hs, f.size - hs, w);
  CheckDependencyFirst(rf, w);
  return pos + AlignUp(f.size, 8);
}

// Block counts and lengths are stored flat, as alternating values. A header length of 0x48 holds
// one pair at 0x38 and the terminator at 0x40. The caller must have checked the header length
// first.
void ReadBlockMap(const Bytes& b, size_t off, ParsedVolume& v, const Walk& w) {
  for (size_t at = off + 0x38; at + 8 <= off + v.headerLength; at += 8) {
    uint32_t n = U32At(b, at), len = U32At(b, at + 4);
    if (!n && !len) return;
    v.blockMap.push_back(n);
    v.blockMap.push_back(len);
  }
  w.Report(off + 0x38, "block map without its terminating {0, 0} entry");
}

void ParseHeader(const Bytes& b, size_t off, size_t end, ParsedVolume& v, const Walk& w) {
  v.fileSystem = GuidAt(b, off + 16);
  v.attributes = U32At(b, off + 0x2C);
  v.erasePolarity = v.attributes & EFI_FVB2_ERASE_POLARITY;
  v.headerLength = U16At(b, off + 0x30);
  v.extHeaderOffset = U16At(b, off + 0x34);
  // 0x38 is the fixed part of the header, and an odd length cannot be summed in 16-bit words. The
  // block map is read just when this check passes.
  if (v.headerLength < 0x38 || v.headerLength > end - off || v.headerLength % 2) {
    w.Report(off, "header length " + std::to_string(v.headerLength) + " out of range");
  } else {
    v.checksumOk = Sum16(b, off, v.headerLength) == 0;
    if (!v.checksumOk) w.Report(off, "volume header checksum mismatch");
    ReadBlockMap(b, off, v, w);
  }
  // Must be known before the files are walked, since ReadLargeSize depends on it.
  v.ffs3 = GuidEqual(v.fileSystem, kFirmwareFileSystem3Guid);
  if (!GuidEqual(v.fileSystem, gEfiFirmwareFileSystem2Guid) && !v.ffs3)
    w.Report(off + 16, "file system " + FormatGuid(v.fileSystem) + " is neither FFS2 nor FFS3; files not read");
  // Inside expanded data the offset counts from the decoder's output, which starts on a page.
  v.alignment = 1u << ((v.attributes >> 16) & 0x1F);
  bool weak = v.attributes & EFI_FVB2_WEAK_ALIGNMENT;
  if (!weak && off % v.alignment && !(w.decoded && v.alignment > 4096))
    w.Report(off, "volume at " + Hex(off) + " breaks its own alignment " + Hex(v.alignment));
}

// Entries {ExtEntrySize u16, ExtEntryType u16, data} fill the extended header after its
// 20 bytes; an entry that does not fit ends the list.
void ReadExtEntries(const Bytes& b, size_t ext, uint32_t size, ParsedVolume& v, const Walk& w) {
  for (size_t at = ext + 20; at + 4 <= ext + size;) {
    uint16_t entrySize = U16At(b, at), type = U16At(b, at + 2);
    // The lower bound of 4 covers the entry's own header and guarantees progress; a size of 0
    // would loop forever.
    if (entrySize < 4 || entrySize > ext + size - at) return w.Report(at, "extended-header entry of " + std::to_string(entrySize) + " bytes does not fit");
    v.extEntries.push_back({type, Slice(b, at + 4, entrySize - 4u)});
    at += entrySize;
  }
}

// Gives the position of the first file, or 0 when the extended header is unusable and no file can
// be located. An offset of 0 means there is no extended header and files follow the volume header
// directly.
size_t FirstFile(const Bytes& b, size_t off, size_t end, ParsedVolume& v, const Walk& w) {
  if (!v.extHeaderOffset) return off + v.headerLength;
  size_t ext = off + v.extHeaderOffset;
  if (v.extHeaderOffset < 0x38 || !InRange(end, ext, 20)) {
    w.Report(off + 0x34, "extended header offset " + Hex(v.extHeaderOffset) + " outside the volume");
    return 0;
  }
  v.fvName = GuidAt(b, ext);
  uint32_t size = U32At(b, ext + 16);
  if (size < 20 || size > end - ext) {
    w.Report(ext, "extended header size " + std::to_string(size) + " out of range");
    return 0;
  }
  ReadExtEntries(b, ext, size, v, w);
  return ext + size;
}

// The walk's end: FvLength when it fits what is there, else the bytes available.
size_t VolumeEnd(size_t off, size_t limit, const ParsedVolume& v, const Walk& w) {
  // Compared by subtraction, because adding a damaged 64-bit length to the offset could overflow.
  if (v.length >= 0x38 && v.length <= limit - off) return off + (size_t)v.length;
  w.Report(off + 0x20, "FvLength " + Hex(v.length) + " does not fit the " + Hex(limit - off) +
                           " bytes available; read up to the available end");
  return limit;
}

// Where the flash scan goes on after a volume: past its FvLength when that fits, else past
// the files its walk read, so that a damaged length never has the same bytes walked again
// from every 8-byte step inside them.
size_t ResumeAfter(const ParsedVolume& v, size_t size) {
  if (v.length >= 0x38 && v.length <= size - v.offset) return v.offset + AlignUp((size_t)v.length, 8);
  // Starting 8 bytes on makes sure the scan advances even when no file was read.
  size_t end = v.offset + 8;
  for (const ParsedFile& f : v.files) {
    // A file with an unusable size counts for its header alone. In a volume at 0 whose last file
    // lies at 0x48 with size 0x1D, the end is 0x65 and the scan resumes at 0x68.
    bool whole = f.stateName != "header-invalid" && f.size >= 24 && f.size <= size - f.offset;
    end = std::max(end, f.offset + (whole ? f.size : 24));
  }
  return AlignUp(end, 8);
}

// The spans between volumes (each taken as [offset, offset + FvLength) when that fits).
std::vector<UncoveredRegion> Uncovered(const Bytes& b, const std::vector<ParsedVolume>& volumes) {
  // Expects the volumes in rising offset order, as the scan in ParseImage produces them.
  std::vector<UncoveredRegion> out;
  size_t at = 0;
  auto gap = [&](size_t to) {
    if (to <= at) return;
    UncoveredRegion r{at, to - at, AllErased(b, at, to, 0xFF) || AllErased(b, at, to, 0x00)};
    out.push_back(r);
  };
  for (const auto& v : volumes) {
    gap(v.offset);
    size_t end = v.length <= b.size() - v.offset ? v.offset + (size_t)v.length : b.size();
    // Does not move backwards, so a volume lying inside an earlier one opens no false gap.
    at = std::max(at, end);
  }
  gap(b.size());
  return out;
}

// Readers find a file by its name, so a second live file of one name is never found (pad
// files have no name that anyone looks for).
void CheckNamesUnique(const ParsedVolume& v, const Walk& w) {
  for (size_t i = 0; i < v.files.size(); i++) {
    const ParsedFile& f = v.files[i];
    if (!f.live || f.type == EFI_FV_FILETYPE_FFS_PAD) continue;
    for (size_t j = 0; j < i; j++) {
      const ParsedFile& g = v.files[j];
      if (g.live && g.type != EFI_FV_FILETYPE_FFS_PAD && GuidEqual(f.name, g.name)) {
        w.Report(f.offset, "file " + FormatGuid(f.name) + " has the name of the file at " + (g.decoded ? "+" : "@") +
                               Hex(g.offset, 8) + "; readers find only the first");
        break;
      }
    }
  }
}

}  // namespace

void inspect_walk::ParseVolumeIn(const Bytes& b, size_t off, size_t limit, const Walk& w,
                                 std::vector<ParsedVolume>& out) {
  if (!InRange(limit, off, 0x38) || limit > b.size()) return w.Report(off, "volume header truncated");
  ParsedVolume v;
  v.offset = off;
  v.decoded = w.decoded;
  v.length = U64At(b, off + 0x20);
  size_t end = VolumeEnd(off, limit, v, w);
  if (U32At(b, off + 0x28) != EFI_FVH_SIGNATURE) w.Report(off + 0x28, "no \"_FVH\" signature");
  ParseHeader(b, off, end, v, w);
  if ((GuidEqual(v.fileSystem, gEfiFirmwareFileSystem2Guid) || v.ffs3) && v.headerLength >= 0x38 &&
      v.headerLength <= end - off) {
    size_t pos = FirstFile(b, off, end, v, w);
    while (pos && pos <= end && end - pos >= 24) pos = ParseFile(b, pos, end, v, w);
  }
  CheckNamesUnique(v, w);
  out.push_back(std::move(v));
}

ImageTree ParseVolumeAt(const Bytes& image, size_t offset, const InspectOptions& options) {
  ImageTree tree;
  // One budget for the whole parse, reached through a pointer in Walk, so it must outlive the
  // walk.
  size_t budget = options.expandBudget;
  Walk w;
  w.problems = &tree.problems;
  w.expandBudget = &budget;
  inspect_walk::ParseVolumeIn(image, offset, image.size(), w, tree.volumes);
  return tree;
}

ImageTree ParseImage(const Bytes& image, const InspectOptions& options) {
  ImageTree tree;
  size_t budget = options.expandBudget;
  Walk w;
  w.problems = &tree.problems;
  w.expandBudget = &budget;
  // The bound keeps the signature read in range and skips the loop for an image shorter than one
  // header.
  for (size_t off = 0; off + 0x38 <= image.size();) {
    if (U32At(image, off + 0x28) != EFI_FVH_SIGNATURE) {
      off += 8;
      continue;
    }
    size_t before = tree.volumes.size();
    inspect_walk::ParseVolumeIn(image, off, image.size(), w, tree.volumes);
    // After a volume the scan jumps past it, so volumes nested in its files are not listed again
    // at the top level.
    off = tree.volumes.size() > before ? ResumeAfter(tree.volumes.back(), image.size()) : off + 8;
  }
  if (tree.volumes.empty()) tree.problems.push_back({0, "no firmware volume found"});
  // Needs the finished volume list, since the gaps are whatever those volumes leave.
  tree.uncovered = Uncovered(image, tree.volumes);
  return tree;
}

}  // namespace fwimage
