// CorePrivateData: the core's one private record, a local of RunPeiCore.
#pragma once

#include "pi/hob.h"
#include "pi/loaded_image.h"
#include "pi/ppi/security2.h"
#include "pi/services.h"

#define CORE_RECORD_TAG 0x43696550u  // "PeiC" in memory order
#define PPI_SLOT_COUNT 128
#define MAX_DISPATCH_FVS 8
#define MAX_KNOWN_VOLUMES 8
#define MAX_PEIMS_PER_FV 64

#define PEIM_PENDING 0
#define PEIM_STARTED 1
#define PEIM_SHADOW_REQUESTED 2
#define PEIM_FINISHED 3

// One slot of the PPI table: a PPI descriptor below PpiCount, a notification above
// NextNotifySlot.
union PpiSlot {
  const EFI_PEI_PPI_DESCRIPTOR* Ppi;
  const EFI_PEI_NOTIFY_DESCRIPTOR* Notify;
};

struct DispatchFvRecord {
  const EFI_FIRMWARE_VOLUME_HEADER* Volume;
  UINT8 Progress[MAX_PEIMS_PER_FV];
  EFI_PEI_FILE_HANDLE Files[MAX_PEIMS_PER_FV];
  UINT8 ListReady;
  // How many leading Files came from this volume's a priori file; kept per volume so that
  // a reused list keeps its exemption from dependency expressions.
  UINT8 AprioriCount;
};

struct CorePrivateData {
  UINT32 RecordTag;
  const EFI_PEI_SERVICES* ServicesPointer;
  INT32 PpiCount;
  INT32 NextNotifySlot;
  INT32 DispatchBoundary;
  INT32 DispatchCoveredPpis;
  INT32 DispatchCoveredBoundary;
  PpiSlot PpiSlots[PPI_SLOT_COUNT];
  UINT32 DispatchFvCount;
  DispatchFvRecord DispatchFvs[MAX_DISPATCH_FVS];
  // The list of the volume being dispatched: its record's Files, in pass order.
  EFI_PEI_FILE_HANDLE* PassList;
  UINT32 LeadingAprioriCount;
  UINT32 FvCursor;
  UINT32 PeimCursor;
  EFI_PEI_FILE_HANDLE RunningFile;
  UINT8 DepexDeferred;
  UINT8 PeimRanThisPass;
  UINT8 ResumingPass;
  UINT32 KnownVolumeCount;
  const EFI_FIRMWARE_VOLUME_HEADER* KnownVolumes[MAX_KNOWN_VOLUMES];
  EFI_HOB_HANDOFF_INFO_TABLE* HandoffHob;
  UINT8 MigrationDue;
  UINT8 PermanentMemoryReady;
  UINT64 PermanentMemoryBase;
  UINT64 NewStackSize;
  const EFI_PEI_SECURITY2_PPI* SecurityPpi;
  // One more than the slot of the first status-code PPI, 0 until a report finds it
  // (status_services.cpp); PPIs are only ever added behind the others, so it stays the first
  // until a reinstall, which forgets it.
  INT32 StatusCodeSlot;
  EFI_PEI_SERVICES ServicesTable;
  const EFI_PEI_PPI_DESCRIPTOR* LoadFileDescriptor;
  const VOID* ImageLoaderOpsPtr;  // the ImageLoaderOps table of the running image
  UINT32 ReadStubCopy;
  EFI_PEI_PPI_DESCRIPTOR* LoadedImageDescriptor;
  LoadedImageRecord LoadedImage;
  // The first four bytes of the GUID of each slot's PPI or notification, taken when it is
  // stored (and again after a notification's routine ran, which may rename what it waits
  // for): searches scan these with one repeated compare and read a descriptor only where
  // they match.
  UINT32 PpiHeads[PPI_SLOT_COUNT];
  // One bit for the low five bits of every head a notification slot has held: bits are
  // only ever set, so a PPI whose bit is clear is awaited by no notification and an
  // install of it skips the walk of the notifications.
  UINT32 NotifyHeadBits;
};

// The record behind a PeiServices pointer, which is the address of ServicesPointer.
inline CorePrivateData* PrivateFromServices(const EFI_PEI_SERVICES** PeiServices) {
  return reinterpret_cast<CorePrivateData*>(reinterpret_cast<UINT8*>(PeiServices) -
                                            offsetof(CorePrivateData, ServicesPointer));
}

inline const EFI_PEI_SERVICES** ServicesOf(CorePrivateData* Private) { return &Private->ServicesPointer; }
