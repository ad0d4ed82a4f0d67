/*
 * Installs the core's own PPIs, by one path at first entry and another when the core runs again
 * from memory. First entry creates descriptors and registers the security notification and the
 * boot volume; re-entry repairs pointers that still name the previous copy. Both paths then
 * refresh the image loader operations and publish the Load File PPI. The private data carries the
 * descriptor pointers from one entry to the next.
 */
#include "core/core_ppis.h"

#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/volumes.h"
#include "image/image_loader.h"
#include "image/load_file.h"

namespace {

// The interface is null because the record's address is known only at run time;
// InstallLoadedImagePpi fills it in the pool copy.
constexpr EFI_PEI_PPI_DESCRIPTOR kLoadedImageTemplate = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gLastLoadedImagePpiGuid, nullptr};

constexpr EFI_PEI_NOTIFY_DESCRIPTOR kSecurityNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiSecurity2PpiGuid,
    OnSecurityPpi};

// Carries no interface: its presence alone says that permanent memory is there.
constexpr EFI_PEI_PPI_DESCRIPTOR kPermanentMemoryPpi = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMemoryDiscoveredPpiGuid, nullptr};

// The descriptor lives in pool so that it moves with the HOB list.
void InstallLoadedImagePpi(CorePrivateData* p) {
  const EFI_PEI_SERVICES** ps = ServicesOf(p);
  VOID* buffer = nullptr;
  // On failure LoadedImageDescriptor is left unset, and InstallReentry skips a null one.
  if (EfiError(PoolAllocate(ps, sizeof(EFI_PEI_PPI_DESCRIPTOR), &buffer)) || buffer == nullptr) return;
  auto* d = static_cast<EFI_PEI_PPI_DESCRIPTOR*>(buffer);
  CopyMem(d, const_cast<EFI_PEI_PPI_DESCRIPTOR*>(&kLoadedImageTemplate), sizeof(*d));
  d->Ppi = &p->LoadedImage;
  p->LoadedImageDescriptor = d;
  InstallPpi(ps, d);
}

void InstallFirstEntry(CorePrivateData* p, const EFI_SEC_PEI_HAND_OFF* Sec, const EFI_PEI_PPI_DESCRIPTOR* PpiList) {
  const EFI_PEI_SERVICES** ps = ServicesOf(p);
  // SEC may hand over no list. When there is one, it goes in first, ahead of the core's own PPIs.
  if (PpiList != nullptr) InstallPpi(ps, PpiList);
  InstallLoadedImagePpi(p);
  NotifyPpi(ps, &kSecurityNotify);
  RegisterBootFirmwareVolume(p, static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(Sec->BootFirmwareVolumeBase));
}

void InstallReentry(CorePrivateData* p) {
  // The private data now lies at another address, so the descriptor must name the record there.
  // This comes before the install below, whose notifications may look the record up.
  if (p->LoadedImageDescriptor != nullptr) p->LoadedImageDescriptor->Ppi = &p->LoadedImage;
  InstallPpi(ServicesOf(p), &kPermanentMemoryPpi);
}

}  // namespace

void InstallCorePpis(CorePrivateData* Private, const EFI_SEC_PEI_HAND_OFF* SecCoreData,
                     const EFI_PEI_PPI_DESCRIPTOR* PpiList, bool Reentry) {
  const EFI_PEI_SERVICES** ps = ServicesOf(Private);
  if (Reentry) {
    InstallReentry(Private);
  } else {
    InstallFirstEntry(Private, SecCoreData, PpiList);
  }
  const ImageLoaderOps* ops = nullptr;
  // Asked for at both entries, so that after re-entry the pointer comes from the image now
  // running.
  GetImageLoaderOps(nullptr, &ops, nullptr);
  Private->ImageLoaderOpsPtr = ops;
  if (Reentry) {
    // The copied LoadFileDescriptor still names the previous image's descriptor; from now
    // on it names this image's, which a later migration replaces in turn.
    ReInstallPpi(ps, Private->LoadFileDescriptor, &LoadFilePpiDescriptor);
    // Changed only after ReInstallPpi, which needs the old descriptor to find the entry it
    // replaces.
    Private->LoadFileDescriptor = &LoadFilePpiDescriptor;
  } else {
    // Remembered so that re-entry can name this descriptor as the one to replace.
    Private->LoadFileDescriptor = &LoadFilePpiDescriptor;
    InstallPpi(ps, &LoadFilePpiDescriptor);
  }
}
