// The PPI database: one table of descriptor pointers in CorePrivateData, PPIs filling it
// from slot 0 upward, notifications from slot 127 downward. Callback notifications run
// inside the service that installed a matching PPI; dispatch notifications run between
// PEIMs, from RunDispatchNotifications.
#pragma once

#include "core/mem.h"
#include "core/private_data.h"
#include "pi/services.h"

// Installs every descriptor of a list (each needs EFI_PEI_PPI_DESCRIPTOR_PPI), then runs
// the callback notifications that match the new PPIs.
// EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL list or a descriptor without the PPI flag
// (nothing of the list stays installed); EFI_OUT_OF_RESOURCES when the table is full
// before the list (nothing stored) or fills within it (the stored part stays, unnotified).
EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR* PpiList);

// Replaces the installed descriptor OldPpi (found by address) by NewPpi and re-runs the
// callback notifications on that slot. OldPpi may equal NewPpi.
// EFI_SUCCESS; EFI_INVALID_PARAMETER when either is NULL or NewPpi lacks the PPI flag;
// EFI_NOT_FOUND when OldPpi is not installed.
EFI_STATUS EFIAPI ReInstallPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR* OldPpi,
                               const EFI_PEI_PPI_DESCRIPTOR* NewPpi);

// The (Instance + 1)-th installed PPI named Guid, in install order; the descriptor and
// interface go to whichever out pointers are not NULL.
// EFI_SUCCESS; EFI_NOT_FOUND (outputs untouched).
EFI_STATUS EFIAPI LocatePpi(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid, UINTN Instance,
                            EFI_PEI_PPI_DESCRIPTOR** PpiDescriptor, VOID** Ppi);

// Registers a list of notifications (each callback, dispatch or both; dispatch wins) and
// runs its callback notifications against the PPIs already installed.
// EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL list or a descriptor with neither notify
// flag (nothing of the list stays registered); EFI_OUT_OF_RESOURCES when the table is full
// before the list (nothing stored) or fills within it (the stored part stays, run
// against nothing now).
EFI_STATUS EFIAPI NotifyPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_NOTIFY_DESCRIPTOR* NotifyList);

// The interface of the first installed PPI named Guid, or NULL.
VOID* FindPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid);

// Calls every notification in slots Top down to Bottom + 1 for every PPI in slots First
// to End - 1 with the same GUID. The ranges are fixed when the walk starts.
void MatchNotifications(const EFI_PEI_SERVICES** PeiServices, INT32 Top, INT32 Bottom, INT32 First, INT32 End);

// Runs every pair of a dispatch notification and a matching PPI that has not run yet.
void RunDispatchNotifications(const EFI_PEI_SERVICES** PeiServices);

// Records the image loaded last and re-runs the callbacks on LastLoadedImagePpi.
void PublishLoadedImage(const EFI_PEI_SERVICES** PeiServices, UINT64 ImageAddress, UINT64 ImageSize,
                        EFI_PEI_FILE_HANDLE FileHandle);

// Dispatch notification on the Security2 PPI: the first one installed is kept. EFI_SUCCESS.
EFI_STATUS EFIAPI OnSecurityPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor,
                                VOID* Ppi);

// Stores a PPI or a notification in Slot with the head of its GUID.
inline void StorePpiSlot(CorePrivateData* Private, INT32 Slot, const EFI_PEI_PPI_DESCRIPTOR* Ppi) {
  Private->PpiSlots[Slot].Ppi = Ppi;
  Private->PpiHeads[Slot] = GuidHead(Ppi->Guid);
}
inline void NoteNotifyHead(CorePrivateData* Private, INT32 Slot, UINT32 Head) {
  Private->PpiHeads[Slot] = Head;
  // The register form of the bit set takes the bit number modulo 32 itself.
  UINT32 bits = Private->NotifyHeadBits;
  __asm__("btsl %1, %0" : "+r"(bits) : "r"(Head) : "cc");
  Private->NotifyHeadBits = bits;
}
inline void StoreNotifySlot(CorePrivateData* Private, INT32 Slot, const EFI_PEI_NOTIFY_DESCRIPTOR* Notify) {
  Private->PpiSlots[Slot].Notify = Notify;
  NoteNotifyHead(Private, Slot, GuidHead(Notify->Guid));
}
// False when no notification slot has held Head; true when one may hold it now.
inline bool NotifyHeadMayBeHeld(const CorePrivateData* Private, UINT32 Head) {
  return (Private->NotifyHeadBits >> (Head & 31) & 1) != 0;
}
