/*
 * Sets up a core record as it stands once permanent memory is ready, offers host PPIs to it, and
 * reads back the HOB list left by the code under test. The PPI callbacks are static and reach
 * their object through file-level pointers set by the constructors, so the most recently built
 * instance answers. A bed takes its boot volume first, then other volumes. The HOB queries are
 * layered filters over one walk and return pointers into the live list, not copies.
 */
#include "tests/support/handoff_bed.h"

#include <cstring>

#include "core/ppi_database.h"
#include "core/volumes.h"
#include "tools/fwimage/lib/section.h"

namespace coretest {
namespace {

HostVariables2* g_variables = nullptr;
HandOffBed* g_bed = nullptr;

// Takes the GUID's raw bytes as an ordered map key; the explicit length matters because a GUID may
// contain zero bytes.
std::string Key(const EFI_GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

}  // namespace

HostVariables2::HostVariables2() {
  ppi_.GetVariable = GetVariable;
  ppi_.NextVariableName = nullptr;
  descriptor_ = {0x80000010u, &gEfiPeiReadOnlyVariable2PpiGuid, &ppi_};
  g_variables = this;
}

HostVariables2::~HostVariables2() {
  if (g_variables == this) g_variables = nullptr;
}

void HostVariables2::Set(const std::u16string& name, const EFI_GUID& vendor, std::vector<uint8_t> data) {
  vars_[{name, Key(vendor)}] = std::move(data);
}

EFI_STATUS EFIAPI HostVariables2::GetVariable(const EFI_PEI_READ_ONLY_VARIABLE2_PPI*, const CHAR16* name,
                                             const EFI_GUID* vendor, UINT32* attributes, UINTN* size, VOID* data) {
  HostVariables2* self = g_variables;
  std::u16string n(name);
  // Recorded before the lookup, so misses are listed too, and a size query followed by a read
  // lists the name twice.
  self->asked.push_back(n);
  auto it = self->vars_.find({n, Key(*vendor)});
  if (it == self->vars_.end()) return EFI_NOT_FOUND;
  if (attributes) *attributes = 7;
  // A 4-byte value asked for with *size 0 sets *size to 4 and leaves data untouched, so the caller
  // can retry with 4 bytes.
  if (*size < it->second.size()) {
    *size = it->second.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *size = it->second.size();
  std::memcpy(data, it->second.data(), it->second.size());
  return EFI_SUCCESS;
}

HandOffBed::HandOffBed(size_t memoryBytes) {
  sim::Machine::Get().Reset();
  core_ = std::make_unique<CoreFixture>(memoryBytes);
  P()->PermanentMemoryReady = 1;
  // A zero count sends the first AddVolume down the boot volume path.
  P()->KnownVolumeCount = 0;
  resetPpi_.ResetSystem = Reset;
  g_bed = this;
  Install(status.PpiEntry());
  Install(*loader.Descriptor());
  Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiResetPpiGuid, &resetPpi_});
}

HandOffBed::~HandOffBed() {
  if (g_bed == this) g_bed = nullptr;
}

EFI_STATUS EFIAPI HandOffBed::Reset(const EFI_PEI_SERVICES**) {
  g_bed->resets++;
  return EFI_DEVICE_ERROR;  // a reset that came back
}

void HandOffBed::AddVolume(const TestVolume& volume) { AddVolume(volume.Header()); }

void HandOffBed::AddVolume(const EFI_FIRMWARE_VOLUME_HEADER* volume) {
  // The first is the boot firmware volume, registered as the core registers it (which also
  // has the core listen for FV-info PPIs); the others arrive as if announced.
  if (P()->KnownVolumeCount == 0) return RegisterBootFirmwareVolume(P(), volume);
  // ASSERT_LT returns from the function on failure, so a full table is not written past its end.
  ASSERT_LT(P()->KnownVolumeCount, (uint32_t)MAX_KNOWN_VOLUMES);
  P()->KnownVolumes[P()->KnownVolumeCount++] = volume;
}

void HandOffBed::Install(EFI_PEI_PPI_DESCRIPTOR descriptor) {
  descriptor.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  // Each copy has its own heap allocation, so its address stays put while the vector grows.
  descriptors_.push_back(std::make_unique<EFI_PEI_PPI_DESCRIPTOR>(descriptor));
  ASSERT_EQ(InstallPpi(PS(), descriptors_.back().get()), EFI_SUCCESS);
}

std::vector<const EFI_HOB_GENERIC_HEADER*> HandOffBed::Hobs() const {
  std::vector<const EFI_HOB_GENERIC_HEADER*> hobs;
  const auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(core_->Handoff());
  // HobLength counts the header too: a HOB at offset 0x38 with length 0x18 leads to 0x50. The walk
  // relies on nonzero lengths and an end marker, which is left out of the result.
  for (; h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const uint8_t*>(h) + h->HobLength))
    hobs.push_back(h);
  return hobs;
}

std::vector<const EFI_HOB_GENERIC_HEADER*> HandOffBed::HobsOfType(uint16_t type) const {
  std::vector<const EFI_HOB_GENERIC_HEADER*> out;
  for (const auto* h : Hobs())
    if (h->HobType == type) out.push_back(h);
  return out;
}

std::vector<const EFI_HOB_GUID_TYPE*> HandOffBed::GuidHobs(const EFI_GUID& name) const {
  std::vector<const EFI_HOB_GUID_TYPE*> out;
  for (const auto* h : HobsOfType(EFI_HOB_TYPE_GUID_EXTENSION)) {
    const auto* g = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(h);
    if (std::memcmp(&g->Name, &name, sizeof name) == 0) out.push_back(g);
  }
  return out;
}

fwimage::VolumeFile DxeCoreFile(const EFI_GUID& name) { return RawImageFile(name, EFI_FV_FILETYPE_DXE_CORE); }

}  // namespace coretest
