// libFuzzer harness: arbitrary bytes as a firmware volume, through the core's file walk,
// file services, section search (into compression and GUID-defined encapsulations), the
// PEIM pass list with its a priori file, dependency expressions, and the Load File PPI
// finding and examining each PEIM's image as before permanent memory (in place; nothing
// is run).
//
// FvLength may lie about the bytes: the volume is FvLength bytes (at most kMaxVolume; the
// input's bytes, then erased flash) flush against a no-access page, its bytes past FvLength,
// when the input is longer, poisoned. A volume whose FvLength reaches past the end of the
// address space keeps it, with only the input's bytes before the no-access page: the core
// must take it to hold no files. Other lengths above kMaxVolume become the input's length.
// Every encapsulation opens into a heap block of exactly its content's size, so a read past
// the volume's length or an encapsulation trips the address checker. The volume is then announced through FV-info PPIs (in both formats,
// repeated, past the lists' capacity) and the volume lists are checked through
// FfsFindNextVolume. Results must also agree with each other: every file the walk returns has file
// info and is found again by name, and every section found lies inside its file or inside
// an opened encapsulation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/depex.h"
#include "core/dispatcher.h"
#include "core/file_walk.h"
#include "core/private_data.h"
#include "core/record_setup.h"
#include "core/section_search.h"
#include "core/volumes.h"
#include "fuzz/fuzz_guids.h"
#include "image/decompress.h"
#include "image/image_loader.h"
#include "image/load_file.h"
#include "pi/ppi/decompress.h"
#include "pi/ppi/fv_info.h"
#include "pi/ppi/guided_section_extraction.h"
#include "tests/sim/machine.h"

namespace {

constexpr size_t kHobBytes = 64 * 1024;
constexpr uint16_t kIdtLimit = 256 * 8 - 1;
constexpr uint32_t kMaxExpanded = 1u << 16;

struct Block {
  const uint8_t* base;
  size_t size;
};

// The encapsulation contents handed out for the current input; freed after it.
std::vector<Block>& Opened() {
  static std::vector<Block> blocks;
  return blocks;
}

void* Keep(const uint8_t* from, size_t size) {
  uint8_t* copy = static_cast<uint8_t*>(malloc(size));
  if (size != 0) memcpy(copy, from, size);
  Opened().push_back({copy, size});
  return copy;
}

void FreeOpened() {
  for (const Block& b : Opened()) free(const_cast<uint8_t*>(b.base));
  Opened().clear();
}

// Opens to the bytes from DataOffset to the end of the section.
EFI_STATUS EFIAPI ExtractSubRange(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*, const VOID* InputSection,
                                  VOID** OutputBuffer, UINT32* OutputSize, UINT32* AuthenticationStatus) {
  const uint8_t* bytes = static_cast<const uint8_t*>(InputSection);
  EFI_GUID_DEFINED_SECTION header;
  memcpy(&header, bytes, sizeof header);
  UINT32 size = SectionSize(&header.CommonHeader);
  if (size < sizeof header || header.DataOffset < sizeof header || header.DataOffset > size)
    return EFI_INVALID_PARAMETER;
  *OutputBuffer = Keep(bytes + header.DataOffset, size - header.DataOffset);
  *OutputSize = size - header.DataOffset;
  *AuthenticationStatus = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ExtractRefused(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*, const VOID*, VOID**, UINT32*,
                                 UINT32*) {
  return EFI_SECURITY_VIOLATION;
}

// Type 0 opens to the bytes after the header, other types through the firmware's decoder
// into a block of exactly the decoded size.
EFI_STATUS EFIAPI HarnessDecompress(const EFI_PEI_DECOMPRESS_PPI*, const EFI_COMPRESSION_SECTION* InputSection,
                                    VOID** OutputBuffer, UINTN* OutputSize) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(InputSection);
  UINT32 size = SectionSize(&InputSection->CommonHeader);
  if (size < sizeof(EFI_COMPRESSION_SECTION)) return EFI_INVALID_PARAMETER;
  const uint8_t* source = bytes + sizeof(EFI_COMPRESSION_SECTION);
  UINT32 sourceSize = size - (UINT32)sizeof(EFI_COMPRESSION_SECTION);
  if (InputSection->CompressionType == EFI_NOT_COMPRESSED) {
    *OutputBuffer = Keep(source, sourceSize);
    *OutputSize = sourceSize;
    return EFI_SUCCESS;
  }
  DECOMPRESS_GET_INFO getInfo = nullptr;
  DECOMPRESS_EXPAND expand = nullptr;
  if (!GetDecompressRoutines(InputSection->CompressionType, &getInfo, &expand)) return EFI_UNSUPPORTED;
  UINT32 destSize = 0, scratchSize = 0;
  if (EfiError(getInfo(source, sourceSize, &destSize, &scratchSize)) || destSize > kMaxExpanded)
    return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> dest(destSize), scratch(scratchSize);
  if (EfiError(expand(source, sourceSize, dest.data(), destSize, scratch.data(), scratchSize)))
    return EFI_INVALID_PARAMETER;
  *OutputBuffer = Keep(dest.data(), destSize);
  *OutputSize = destSize;
  return EFI_SUCCESS;
}

const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI kSubRangePpi = {ExtractSubRange};
const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI kRefusedPpi = {ExtractRefused};
const EFI_PEI_DECOMPRESS_PPI kDecompressPpi = {HarnessDecompress};
// A section may name any installed PPI as its extraction PPI: this one refuses as well.
const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI kPresentPpi = {ExtractRefused};

const EFI_PEI_PPI_DESCRIPTOR kPpis[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &fuzzguid::kSubRange, const_cast<EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(&kSubRangePpi)},
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &fuzzguid::kRefused, const_cast<EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(&kRefusedPpi)},
    {EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiDecompressPpiGuid, const_cast<EFI_PEI_DECOMPRESS_PPI*>(&kDecompressPpi)},
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &fuzzguid::kPresent,
     const_cast<EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(&kPresentPpi)},
};

// A live core record as at first entry over a small hand-off area, with the harness PPIs
// installed and the volume as the one dispatch volume.
struct Core {
  std::vector<uint64_t> hob = std::vector<uint64_t>(kHobBytes / 8);
  std::vector<uint64_t> idt = std::vector<uint64_t>(1 + (kIdtLimit + 1) / 8);
  CorePrivateData record{};

  Core() {
    sim::Machine::Get().Reset();
    IdtRegister idtr{kIdtLimit, (UINT32)(uintptr_t)(idt.data() + 1)};
    LoadIdtr(&idtr);
  }

  const EFI_PEI_SERVICES** Start(const EFI_FIRMWARE_VOLUME_HEADER* volume) {
    EFI_SEC_PEI_HAND_OFF sec{};
    sec.DataSize = sizeof sec;
    sec.PeiTemporaryRamBase = hob.data();
    sec.PeiTemporaryRamSize = kHobBytes;
    SetUpRecord(&record, &sec, nullptr);
    const EFI_PEI_SERVICES** ps = ServicesOf(&record);
    if ((*ps)->InstallPpi(ps, kPpis) != EFI_SUCCESS) abort();
    // As at first entry: the core's Load File PPI and the loader it uses.
    const ImageLoaderOps* ops = nullptr;
    GetImageLoaderOps(nullptr, &ops, nullptr);
    record.ImageLoaderOpsPtr = ops;
    record.LoadFileDescriptor = &LoadFilePpiDescriptor;
    if ((*ps)->InstallPpi(ps, &LoadFilePpiDescriptor) != EFI_SUCCESS) abort();
    record.DispatchFvCount = 1;
    record.DispatchFvs[0].Volume = volume;
    record.KnownVolumeCount = 1;
    record.KnownVolumes[0] = volume;
    return ps;
  }
};

bool Within(const uint8_t* at, uint64_t length, const uint8_t* base, uint64_t size) {
  return at >= base && (uint64_t)(at - base) <= size && length <= size - (uint64_t)(at - base);
}

// The section whose data the search returned lies wholly inside the file's data or inside
// one opened encapsulation.
bool SectionPlaced(const uint8_t* data, const uint8_t* fileData, uint32_t fileDataSize) {
  const uint8_t* header = data - sizeof(EFI_COMMON_SECTION_HEADER);
  EFI_COMMON_SECTION_HEADER common;
  bool inFile = Within(header, sizeof common, fileData, fileDataSize);
  const Block* in = nullptr;
  for (const Block& b : Opened()) {
    if (Within(header, sizeof common, b.base, b.size)) in = &b;
  }
  if (!inFile && in == nullptr) return false;
  memcpy(&common, header, sizeof common);
  uint32_t size = SectionSize(&common);
  if (size < sizeof common) return false;
  return inFile ? Within(header, size, fileData, fileDataSize) : Within(header, size, in->base, in->size);
}

constexpr EFI_SECTION_TYPE kSectionTypes[] = {
    EFI_SECTION_RAW,     EFI_SECTION_PE32,           EFI_SECTION_TE,
    EFI_SECTION_PEI_DEPEX, EFI_SECTION_USER_INTERFACE, EFI_SECTION_FIRMWARE_VOLUME_IMAGE,
    EFI_SECTION_FREEFORM_SUBTYPE_GUID, EFI_SECTION_VERSION, EFI_SECTION_COMPRESSION,
    EFI_SECTION_GUID_DEFINED};

void CheckFile(const EFI_PEI_SERVICES** ps, const EFI_FIRMWARE_VOLUME_HEADER* volume, uint64_t length,
               EFI_PEI_FILE_HANDLE file) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(volume);
  const uint8_t* at = static_cast<const uint8_t*>(file);
  if (!Within(at, sizeof(EFI_FFS_FILE_HEADER), base, length)) abort();
  EFI_FV_FILE_INFO info;
  if ((*ps)->FfsGetFileInfo(file, &info) != EFI_SUCCESS) abort();
  const uint8_t* data = static_cast<const uint8_t*>(info.Buffer);
  if (data != at + sizeof(EFI_FFS_FILE_HEADER) || !Within(data, info.BufferSize, base, length)) abort();
  EFI_PEI_FILE_HANDLE byName = nullptr;
  if ((*ps)->FfsFindFileByName(&info.FileName, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(volume), &byName) !=
      EFI_SUCCESS)
    abort();
  for (EFI_SECTION_TYPE type : kSectionTypes) {
    VOID* found = nullptr;
    EFI_STATUS s = (*ps)->FfsFindSectionData(ps, type, file, &found);
    if (s == EFI_NOT_FOUND) continue;
    const uint8_t* sectionData = static_cast<const uint8_t*>(found);
    if (s != EFI_SUCCESS || !SectionPlaced(sectionData, data, (uint32_t)info.BufferSize)) abort();
    if (type == EFI_SECTION_PEI_DEPEX) {
      EFI_COMMON_SECTION_HEADER common;
      memcpy(&common, sectionData - sizeof common, sizeof common);
      EvaluateDepex(ps, sectionData, SectionSize(&common) - (UINT32)sizeof common);
    }
  }
}

// Every walk ends: each step moves at least one file header further.
void WalkAll(const EFI_PEI_SERVICES** ps, EFI_FIRMWARE_VOLUME_HEADER* volume, uint64_t length) {
  uint64_t limit = length / sizeof(EFI_FFS_FILE_HEADER) + 1;
  EFI_PEI_FILE_HANDLE file = nullptr;
  for (uint64_t n = 0; (*ps)->FfsFindNextFile(ps, EFI_FV_FILETYPE_ALL, volume, &file) == EFI_SUCCESS; n++) {
    if (n > limit) abort();
    CheckFile(ps, volume, length, file);
  }
  file = nullptr;
  EFI_PEI_FILE_HANDLE apriori = nullptr;
  for (uint64_t n = 0; WalkFiles(volume, nullptr, SEARCH_PEIMS, &file, &apriori) == EFI_SUCCESS; n++) {
    if (n > limit) abort();
    UINT8 type;
    memcpy(&type, static_cast<const uint8_t*>(file) + offsetof(EFI_FFS_FILE_HEADER, Type), 1);
    if (type != EFI_FV_FILETYPE_PEIM && type != EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER) abort();
  }
}

void DispatchOrder(CorePrivateData* record, const EFI_FIRMWARE_VOLUME_HEADER* volume, uint64_t length) {
  BuildPassList(record, &record->DispatchFvs[0]);
  for (UINT32 i = 0; i < MAX_PEIMS_PER_FV && record->PassList[i] != nullptr; i++) {
    if (!Within(static_cast<const uint8_t*>(record->PassList[i]), sizeof(EFI_FFS_FILE_HEADER),
                reinterpret_cast<const uint8_t*>(volume), length))
      abort();
    PeimReady(record, record->PassList[i], i);
    UINT64 entry = 0;
    UINT32 authentication = 0;
    LoadPeim(ServicesOf(record), record->PassList[i], &entry, &authentication);
  }
}

constexpr uint64_t kMaxVolume = 1u << 20;

// kMaxVolume bytes and a no-access page after them; each input's volume ends at the page.
uint8_t* GuardedEnd() {
  static uint8_t* end = [] {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, kMaxVolume + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    uint8_t* base = static_cast<uint8_t*>(p);
    if (mprotect(base + kMaxVolume, page, PROT_NONE) != 0) abort();
    // The mapping may reuse addresses the checker's allocator poisoned once.
    ASAN_UNPOISON_MEMORY_REGION(base, kMaxVolume);
    return base + kMaxVolume;
  }();
  return end;
}

// True when a volume at `at` claiming `length` bytes would reach past the address space.
bool PastTheTop(const void* at, uint64_t length) {
  return length != 0 && length - 1 > (uint64_t)(UINTPTR_MAX - (uintptr_t)at);
}

// Announces the volume (and a second address) through up to 12 FV-info PPIs chosen by the
// input's last byte; the lists must stay within their capacity, keep each FFS2 volume once
// and answer FfsFindNextVolume in order of arrival.
void Announce(const EFI_PEI_SERVICES** ps, CorePrivateData* record, EFI_FIRMWARE_VOLUME_HEADER* volume,
              size_t readable, uint8_t choice) {
  static EFI_PEI_FIRMWARE_VOLUME_INFO_PPI infos[12];
  static EFI_PEI_PPI_DESCRIPTOR descriptors[12];
  static const EFI_GUID other = fuzzguid::kAbsent;
  RegisterBootFirmwareVolume(record, volume);
  uint8_t* second = reinterpret_cast<uint8_t*>(volume) + 8;
  const UINT32 count = choice % 13;
  for (UINT32 i = 0; i < count; i++) {
    infos[i] = {};
    infos[i].FvFormat = (choice >> (i % 8)) & 1 ? other : gEfiFirmwareFileSystem2Guid;
    infos[i].FvInfo = i % 3 == 2 ? static_cast<VOID*>(second) : static_cast<VOID*>(volume);
    // The announced size is what is there to read; an FvLength beyond it is refused.
    infos[i].FvInfoSize = (UINT32)(i % 3 == 2 ? readable - 8 : readable);
    descriptors[i] = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                      &gEfiPeiFirmwareVolumeInfoPpiGuid, &infos[i]};
    (*ps)->InstallPpi(ps, &descriptors[i]);
  }
  if (record->KnownVolumeCount > MAX_KNOWN_VOLUMES || record->DispatchFvCount > MAX_DISPATCH_FVS) abort();
  for (UINT32 a = 0; a < record->DispatchFvCount; a++)
    for (UINT32 b = a + 1; b < record->DispatchFvCount; b++)
      if (record->DispatchFvs[a].Volume == record->DispatchFvs[b].Volume) abort();
  for (UINTN i = 0; i <= MAX_KNOWN_VOLUMES; i++) {
    EFI_PEI_FV_HANDLE found = nullptr;
    EFI_STATUS st = (*ps)->FfsFindNextVolume(ps, i, &found);
    if (i < record->KnownVolumeCount ? st != EFI_SUCCESS || found != record->KnownVolumes[i] : st != EFI_NOT_FOUND)
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Core* core = new Core();
  if (size < sizeof(EFI_FIRMWARE_VOLUME_HEADER) || size > kMaxVolume) return 0;
  EFI_FIRMWARE_VOLUME_HEADER claimed;
  memcpy(&claimed, data, sizeof claimed);
  // Where the input's bytes alone would lie (8-byte aligned, as a volume header is).
  uint8_t* const end = GuardedEnd();
  const bool pastTop = PastTheTop(end - ((size + 7) & ~(size_t)7), claimed.FvLength);
  // A volume claiming more than can be mapped here keeps its input's length, unless the
  // claim reaches past the top of the address space.
  const uint64_t length = claimed.FvLength <= kMaxVolume || pastTop ? claimed.FvLength : size;
  // The header itself is always there to read.
  const size_t mapped = pastTop ? size : (size_t)(length > size ? length : size);
  const size_t readable = pastTop ? size : (size_t)(length > sizeof claimed ? length : sizeof claimed);
  const size_t span = (mapped + 7) & ~(size_t)7;
  uint8_t* const bytes = end - span;
  memset(bytes, 0xFF, span);
  memcpy(bytes, data, size);
  auto* volume = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(bytes);
  if (claimed.FvLength > kMaxVolume && !pastTop) volume->FvLength = length;
  if (readable < span) ASAN_POISON_MEMORY_REGION(bytes + readable, span - readable);
  const EFI_PEI_SERVICES** ps = core->Start(volume);
  EFI_FV_INFO info;
  if ((*ps)->FfsGetVolumeInfo(volume, &info) != EFI_SUCCESS) abort();
  if (pastTop) {
    EFI_PEI_FILE_HANDLE file = nullptr;
    if ((*ps)->FfsFindNextFile(ps, EFI_FV_FILETYPE_ALL, volume, &file) != EFI_NOT_FOUND) abort();
  }
  WalkAll(ps, volume, length);
  DispatchOrder(&core->record, volume, length);
  Announce(ps, &core->record, volume, readable, data[size - 1]);
  FreeOpened();
  if (readable < span) ASAN_UNPOISON_MEMORY_REGION(bytes + readable, span - readable);
  return 0;
}
