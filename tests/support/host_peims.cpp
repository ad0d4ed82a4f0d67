/*
 * Builds firmware volumes in host memory and plays the loader, the status-code PPI, the variable
 * PPI and SEC around a core that runs as an ordinary host function. The static callbacks reach
 * their object through file-wide pointers, which a constructor sets and the matching destructor
 * clears; LoadFile alone goes through the PPI pointer it is given. SecBed::Run loads the IDT
 * register, ends the PPI list and enters CoreEntry. What the callbacks record stays in the public
 * vectors of their objects, for a test to read after the run.
 */
#include "tests/support/host_peims.h"

#include <cstring>
#include <stdexcept>

#include "core/entry.h"
#include "nvram/store_format.h"
#include "core/mem.h"
#include "tests/sim/machine.h"
#include "tools/fwimage/lib/section.h"

namespace coretest {
namespace {

HostLoader* g_loader = nullptr;
StatusRecorder* g_recorder = nullptr;
HostVariables* g_variables = nullptr;

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

}  // namespace

TestVolume::TestVolume(const fwimage::VolumeSpec& spec) {
  fwimage::BuiltVolume v = fwimage::BuildVolume(spec);
  // Rounded up to whole 8-byte words, which gives the volume its alignment: 20 bytes take (20 + 7)
  // / 8 = 3 words, and the last 4 bytes stay zero.
  storage_.assign((v.bytes.size() + 7) / 8, 0);
  std::memcpy(storage_.data(), v.bytes.data(), v.bytes.size());
  offsets_ = v.fileOffsets;
}

const EFI_FIRMWARE_VOLUME_HEADER* TestVolume::Header() const {
  return reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(storage_.data());
}

EFI_PEI_FILE_HANDLE TestVolume::File(size_t index) const {
  // The handle points into storage_, so it is good only as long as this volume lives. An index
  // past the last file throws.
  return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(storage_.data()) + offsets_.at(index));
}

fwimage::VolumeFile PeimFile(const EFI_GUID& name, const std::string& depex, const fwimage::GuidNames& names) {
  std::vector<fwimage::Bytes> sections;
  if (!depex.empty()) sections.push_back(fwimage::DepexSectionFromText(depex, names));
  sections.push_back(fwimage::RawSection({0xC3}));
  fwimage::VolumeFile f;
  f.file.name = name;
  f.file.type = EFI_FV_FILETYPE_PEIM;
  f.file.data = fwimage::SectionStream(sections);
  return f;
}

fwimage::VolumeFile RawImageFile(const EFI_GUID& name, uint8_t type) {
  fwimage::VolumeFile f;
  f.file.name = name;
  f.file.type = type;
  f.file.data = fwimage::RawSection({0xC3});
  return f;
}

HostLoader::HostLoader() {
  ppi_.ppi.LoadFile = LoadFile;
  ppi_.self = this;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiLoadFilePpiGuid, &ppi_};
  g_loader = this;
}

HostLoader::~HostLoader() {
  // Only the owner clears the pointer, so destroying an older loader leaves a newer one in place.
  if (g_loader == this) g_loader = nullptr;
}

EFI_PEI_PPI_DESCRIPTOR HostLoader::PpiEntry() const {
  EFI_PEI_PPI_DESCRIPTOR d = descriptor_;
  d.Flags = EFI_PEI_PPI_DESCRIPTOR_PPI;
  return d;
}

// Finds the record for the name or appends an empty one, so the setters can be called in any order
// for a file. The reference points into a vector: use it before another new name is added.
HostLoader::Image& HostLoader::ImageOf(const EFI_GUID& name) {
  for (auto& [n, image] : images_) {
    if (SameGuid(n, name)) return image;
  }
  images_.push_back({name, Image{}});
  return images_.back().second;
}

void HostLoader::Add(const EFI_GUID& name, PeimBody body) { ImageOf(name).body = std::move(body); }
void HostLoader::SetEntry(const EFI_GUID& name, uint64_t entryPoint) { ImageOf(name).entry = entryPoint; }
void HostLoader::FailNextLoads(const EFI_GUID& name, int times) { ImageOf(name).failures = times; }
void HostLoader::SetAuthenticationState(const EFI_GUID& name, uint32_t state) { ImageOf(name).auth = state; }

EFI_STATUS EFIAPI HostLoader::LoadFile(const EFI_PEI_LOAD_FILE_PPI* This, EFI_PEI_FILE_HANDLE FileHandle,
                                       EFI_PHYSICAL_ADDRESS* ImageAddress, UINT64* ImageSize,
                                       EFI_PHYSICAL_ADDRESS* EntryPoint, UINT32* AuthenticationState) {
  // The PPI is the first member of Ppi, so the caller's pointer is also the address of the wrapper
  // that holds self. It must stay first.
  HostLoader* self = reinterpret_cast<const Ppi*>(This)->self;
  const auto* file = static_cast<const EFI_FFS_FILE_HEADER*>(FileHandle);
  // Recorded before the lookup, so unknown files and failed loads are listed too.
  self->loads.push_back(file->Name);
  for (auto& [name, image] : self->images_) {
    if (!SameGuid(name, file->Name)) continue;
    // With failures at 2, the first two loads return EFI_LOAD_ERROR and the third succeeds.
    if (image.failures > 0) {
      --image.failures;
      return EFI_LOAD_ERROR;
    }
    *ImageAddress = (uintptr_t)FileHandle;
    *ImageSize = FfsFileSize(file);
    *EntryPoint = image.entry != 0 ? image.entry : (uint64_t)(uintptr_t)&RunBody;
    *AuthenticationState = image.auth;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// LoadFile hands out this one address for every file without a raw entry point, so the body to run
// is found again by the name in the file's header. A file without a body just succeeds.
EFI_STATUS EFIAPI HostLoader::RunBody(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices) {
  const auto* file = static_cast<const EFI_FFS_FILE_HEADER*>(FileHandle);
  for (auto& [name, image] : g_loader->images_) {
    if (SameGuid(name, file->Name) && image.body) {
      PeimBody body = image.body;  // the body may register more images
      body(FileHandle, PeiServices);
    }
  }
  return EFI_SUCCESS;
}

StatusRecorder::StatusRecorder() {
  ppi_.ReportStatusCode = Report;
  g_recorder = this;
}

StatusRecorder::~StatusRecorder() {
  if (g_recorder == this) g_recorder = nullptr;
}

EFI_PEI_PPI_DESCRIPTOR StatusRecorder::PpiEntry() const {
  return {EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiStatusCodePpiGuid, const_cast<EFI_PEI_PROGRESS_CODE_PPI*>(&ppi_)};
}

bool StatusRecorder::Saw(uint32_t value) const {
  for (const auto& r : reports) {
    if (r.value == value) return true;
  }
  return false;
}

EFI_STATUS EFIAPI StatusRecorder::Report(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE Type,
                                         EFI_STATUS_CODE_VALUE Value, UINT32, const EFI_GUID*,
                                         const EFI_STATUS_CODE_DATA* Data) {
  // With no recorder live the report is dropped, and the reporter still sees success.
  if (!g_recorder) return EFI_SUCCESS;
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) != EFI_DEBUG_CODE) {
    g_recorder->reports.push_back({Type, Value});
    return EFI_SUCCESS;
  }
  const auto* text = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(Data);
  // A debug report that carries no ASCII string is ignored. Data is tested for null first, before
  // either pointer is read.
  if (Data != nullptr && GuidEquals(&Data->Type, &gEfiStatusCodeDataTypeStringGuid) &&
      text->StringType == EfiStringAscii) {
    g_recorder->debug.push_back(text->String.Ascii);
    std::vector<DebugMark> marks;
    // Size leaves out the EFI_STATUS_CODE_DATA header, so the header is taken off the full record
    // before comparing. Shorter data is a plain string without marks.
    if (Data->Size >= sizeof(CoreDebugData) - sizeof(EFI_STATUS_CODE_DATA)) {
      const auto* core = reinterpret_cast<const CoreDebugData*>(Data);
      marks.assign(core->Marks, core->Marks + std::min(core->MarkCount, CORE_DEBUG_MARKS));
    }
    // Pushed even when empty, so marks[i] belongs to debug[i].
    g_recorder->marks.push_back(marks);
  }
  return EFI_SUCCESS;
}

HostVariables::HostVariables() {
  ppi_.GetVariable = Get;
  ppi_.GetNextVariableName = Next;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariablePpiGuid,
                 &ppi_};
  g_variables = this;
}

HostVariables::~HostVariables() {
  if (g_variables == this) g_variables = nullptr;
}

// Appends without looking for an earlier entry, and Get stops at the first match: of two values
// set for one name and GUID, the first is the one read.
void HostVariables::Set(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data) {
  variables_.push_back({name, guid, std::move(data)});
}

EFI_STATUS EFIAPI HostVariables::Get(const EFI_PEI_SERVICES**, const CHAR16* name, const EFI_GUID* guid,
                                     UINT32* attributes, UINTN* size, VOID* data) {
  if (!g_variables || !name || !guid || !size) return EFI_INVALID_PARAMETER;
  g_variables->reads.push_back(name);
  for (const Variable& v : g_variables->variables_) {
    if (v.name != name || !SameGuid(v.guid, *guid)) continue;
    // A 4-byte variable read with *size at 2 gives EFI_BUFFER_TOO_SMALL and sets *size to 4; data
    // and attributes are left alone.
    if (*size < v.data.size()) {
      *size = v.data.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    *size = v.data.size();
    // An empty variable copies nothing, so data may be null for it.
    if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
    if (attributes) *attributes = 7;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI HostVariables::Next(const EFI_PEI_SERVICES**, UINTN*, CHAR16*, EFI_GUID*) { return EFI_NOT_FOUND; }

BigBuffer::BigBuffer(size_t size) : size_(size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Throwing here means the destructor never runs on a failed mapping.
  if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
  ptr_ = static_cast<uint8_t*>(p);
}

BigBuffer::~BigBuffer() { munmap(ptr_, size_); }

// The two words beyond the 256 gates leave room below the table, since IdtBase() starts one word
// in.
SecBed::SecBed(const EFI_FIRMWARE_VOLUME_HEADER* bootVolume, size_t temporaryRam)
    : ram_(temporaryRam / 8), idt_(2 + 256) {
  sim::Machine::Get().Reset();
  store_ = std::make_unique<sim::FixedMapping>(NVRAM_STORE_BASE, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE);
  if (store_->ok()) std::memset(store_->get(), 0xFF, NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE);
  sec_.DataSize = sizeof(sec_);
  sec_.BootFirmwareVolumeBase = const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(bootVolume);
  sec_.PeiTemporaryRamBase = TemporaryRam();
  // Taken from the vector, not from the argument, which was rounded down to whole words: 1001
  // bytes asked for become 125 words, or 1000 bytes.
  sec_.PeiTemporaryRamSize = ram_.size() * 8;
  // Fields the core does not read hold values it must not rely on.
  sec_.BootFirmwareVolumeSize = 0xDEADBEEF;
  sec_.StackBase = reinterpret_cast<void*>(0x5A5A5A5A);
}

sim::RunResult SecBed::Run() {
  IdtRegister idtr{256 * 8 - 1, (UINT32)(uintptr_t)IdtBase()};
  LoadIdtr(&idtr);
  // A copy takes the terminate bit, so ppis_ stays unmarked and PPIs can still be added before
  // another run. It lives in this frame while CoreEntry uses it.
  std::vector<EFI_PEI_PPI_DESCRIPTOR> list = ppis_;
  if (!list.empty()) list.back().Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  const EFI_PEI_PPI_DESCRIPTOR* ppiList = list.empty() ? nullptr : list.data();
  return sim::RunUntilHalt([&] { CoreEntry(&sec_, ppiList); });
}

}  // namespace coretest
