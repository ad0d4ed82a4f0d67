// Helpers for the loader and Load File tests: the toolchain-built test images, offsets into
// their headers for making damaged variants, and a harness that runs the loader's steps
// into executable memory (so that a loaded IA32 image can be called).
#pragma once

#include "tools/fwimage/lib/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "image/load_file.h"
#include "pi/pe.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

// PEI_FW_OUT/<name>.efi; fails the test when it is missing.
Bytes Fixture(const char* name);
inline Bytes Pe32() { return Fixture("LoaderPe32"); }
inline Bytes Pe64() { return Fixture("LoaderPe64"); }
Bytes ToTe(const Bytes& pe);

// The value FixtureEntry returns when its image was placed and relocated right.
constexpr uint32_t kEntryResult = 0x1234ABCDu + 0x5A + 0x52 + 0x44;

// File offsets of the header fields of a PE image.
struct PeOffsets {
  size_t pe;          // signature
  size_t optional;    // optional header
  bool plus;
  size_t sectionTable;
  uint16_t sections;
  size_t Field(size_t offsetInOptional32, size_t offsetInOptional64) const {
    return optional + (plus ? offsetInOptional64 : offsetInOptional32);
  }
  size_t Machine() const { return pe + 4; }
  size_t Characteristics() const { return pe + 4 + offsetof(EFI_IMAGE_FILE_HEADER, Characteristics); }
  size_t Magic() const { return optional; }
  size_t Subsystem() const;
  size_t ImageBase() const;
  size_t SizeOfImage() const;
  size_t SizeOfHeaders() const;
  size_t EntryRva() const;
  size_t RvaCount() const;
  size_t Directory(unsigned index) const;  // {VirtualAddress, Size}
};
PeOffsets Offsets(const Bytes& pe);

// File offset of the header of the section called name (PE or TE); fails the test when absent.
size_t SectionHeader(const Bytes& image, const char* name);

struct SectionInfo {
  uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};
SectionInfo SectionAt(const Bytes& image, size_t header);

// Memory that can hold and run a loaded image; filled with kFill so that untouched bytes show.
constexpr uint8_t kFill = 0xEE;
class ExecMemory {
 public:
  explicit ExecMemory(size_t bytes);
  ~ExecMemory();
  ExecMemory(const ExecMemory&) = delete;
  ExecMemory& operator=(const ExecMemory&) = delete;
  uint8_t* get() const { return base_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};

// The loader's steps over one image file, read with ReadFromImageBuffer.
class Loader {
 public:
  explicit Loader(Bytes file);
  EFI_STATUS Info();
  // ReadImageInfo, then LoadImageSections into a fresh buffer of ImageSize + guard bytes at
  // offset `shift` from a page boundary.
  EFI_STATUS Load(size_t shift = 0);
  EFI_STATUS Relocate(uint64_t target = 0);
  ImageLoadContext& ctx() { return ctx_; }
  const Bytes& file() const { return file_; }
  uint8_t* dest() const { return reinterpret_cast<uint8_t*>((uintptr_t)ctx_.ImageAddress); }
  // True when no byte of the buffer past ImageSize was written.
  bool GuardIntact() const;
  const ImageLoaderOps* ops() const { return ops_; }
  uint32_t CallEntry() const;

  static constexpr size_t kGuard = 4096;

 private:
  Bytes file_;
  ImageBuffer handle_;
  ImageLoadContext ctx_{};
  const ImageLoaderOps* ops_ = nullptr;
  std::unique_ptr<ExecMemory> memory_;
  size_t used_ = 0;
};

}  // namespace imgtest
