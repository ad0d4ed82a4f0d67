/*
 * Reads the toolchain-built images, finds header fields in them by byte offset, and drives the
 * loader over them in executable memory. Tests use the offsets to patch a copy of an image, in PE
 * or TE form, before handing it to a Loader. Load runs Info first because the buffer is sized from
 * the ImageSize it reads; Relocate and CallEntry then work on the same context. The buffer starts
 * out filled with kFill, which is what lets GuardIntact tell whether anything was written past the
 * image.
 */
#include "tests/image/image_test_support.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/fwimage/lib/pe_image.h"

namespace imgtest {

Bytes Fixture(const char* name) {
  std::string path = std::string(PEI_FW_OUT) + "/" + name + ".efi";
  std::ifstream in(path, std::ios::binary);
  // The failure does not stop the test: a missing image comes back as an empty vector.
  EXPECT_TRUE(in.good()) << "missing test image " << path << " (build the firmware tree first)";
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ToTe(const Bytes& pe) { return fwimage::ConvertToTeUnchecked(pe); }

#define OPT32(f) offsetof(EFI_IMAGE_OPTIONAL_HEADER32, f)
#define OPT64(f) offsetof(EFI_IMAGE_OPTIONAL_HEADER64, f)
size_t PeOffsets::Subsystem() const { return Field(OPT32(Subsystem), OPT64(Subsystem)); }
size_t PeOffsets::ImageBase() const { return Field(OPT32(ImageBase), OPT64(ImageBase)); }
size_t PeOffsets::SizeOfImage() const { return Field(OPT32(SizeOfImage), OPT64(SizeOfImage)); }
size_t PeOffsets::SizeOfHeaders() const { return Field(OPT32(SizeOfHeaders), OPT64(SizeOfHeaders)); }
size_t PeOffsets::EntryRva() const { return Field(OPT32(AddressOfEntryPoint), OPT64(AddressOfEntryPoint)); }
size_t PeOffsets::RvaCount() const { return Field(OPT32(NumberOfRvaAndSizes), OPT64(NumberOfRvaAndSizes)); }
size_t PeOffsets::Directory(unsigned index) const {
  return Field(OPT32(DataDirectory), OPT64(DataDirectory)) + index * sizeof(EFI_IMAGE_DATA_DIRECTORY);
}
#undef OPT32
#undef OPT64

PeOffsets Offsets(const Bytes& pe) {
  PeOffsets o{};
  // An image without a DOS header has its PE signature at offset 0. The optional header follows
  // the 4-byte signature and the 20-byte file header, hence 24.
  o.pe = fwimage::U16At(pe, 0) == EFI_IMAGE_DOS_SIGNATURE ? fwimage::U32At(pe, 0x3C) : 0;
  o.optional = o.pe + 24;
  uint16_t machine = fwimage::U16At(pe, o.pe + 4);
  o.plus = machine == IMAGE_FILE_MACHINE_X64 || fwimage::U16At(pe, o.optional) == EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  o.sections = fwimage::U16At(pe, o.pe + 6);
  o.sectionTable = o.optional + fwimage::U16At(pe, o.pe + 20);
  return o;
}

size_t SectionHeader(const Bytes& image, const char* name) {
  bool te = fwimage::U16At(image, 0) == EFI_TE_IMAGE_HEADER_SIGNATURE;
  size_t table = te ? sizeof(EFI_TE_IMAGE_HEADER) : Offsets(image).sectionTable;
  unsigned count = te ? image.at(4) : Offsets(image).sections;
  for (unsigned i = 0; i < count; i++) {
    size_t at = table + i * sizeof(EFI_IMAGE_SECTION_HEADER);
    // A name of eight characters has no terminating zero, so the comparison stops at eight.
    if (std::strncmp(reinterpret_cast<const char*>(&image.at(at)), name, 8) == 0) return at;
  }
  ADD_FAILURE() << "no section " << name;
  return 0;
}

SectionInfo SectionAt(const Bytes& image, size_t header) {
  return {fwimage::U32At(image, header + 8), fwimage::U32At(image, header + 12), fwimage::U32At(image, header + 16), fwimage::U32At(image, header + 20)};
}

// Rounds up to whole pages: 1 becomes 4096 and 4097 becomes 8192.
ExecMemory::ExecMemory(size_t bytes) : size_((bytes + 4095) & ~size_t(4095)) {
  void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    ADD_FAILURE() << "cannot map executable test memory";
    size_ = 0;
    return;
  }
  base_ = static_cast<uint8_t*>(p);
  std::memset(base_, kFill, size_);
}

ExecMemory::~ExecMemory() {
  if (base_ != nullptr) munmap(base_, size_);
}

Loader::Loader(Bytes file) : file_(std::move(file)) {
  // ctx_ points at handle_, which points into file_, so the Loader must not move once built.
  handle_ = {file_.data(), (UINT32)file_.size()};
  ctx_.ReadHandle = &handle_;
  ctx_.ReadCallback = ReadFromImageBuffer;
  GetImageLoaderOps(nullptr, &ops_, nullptr);
}

EFI_STATUS Loader::Info() { return ops_->ReadImageInfo(ops_, &ctx_); }

EFI_STATUS Loader::Load(size_t shift) {
  EFI_STATUS status = Info();
  if (EfiError(status)) return status;
  used_ = shift + (size_t)ctx_.ImageSize;
  memory_ = std::make_unique<ExecMemory>(used_ + kGuard);
  // Replaces the linked address that Info stored here with the destination.
  ctx_.ImageAddress = (uintptr_t)(memory_->get() + shift);
  return ops_->LoadImageSections(ops_, &ctx_);
}

EFI_STATUS Loader::Relocate(uint64_t target) {
  ctx_.RelocationTarget = target;
  return ops_->RelocateImage(ops_, &ctx_);
}

bool Loader::GuardIntact() const {
  if (!memory_) return true;
  // Starts at the image's end, so the slack from page rounding is checked along with the guard.
  for (size_t i = used_; i < memory_->size(); i++)
    if (memory_->get()[i] != kFill) return false;
  return true;
}

uint32_t Loader::CallEntry() const {
  auto entry = reinterpret_cast<uint32_t (*)(void*, const void*)>((uintptr_t)ctx_.EntryPoint);
  return entry(nullptr, nullptr);
}

}  // namespace imgtest
