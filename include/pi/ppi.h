// PPI and notification descriptors, and the PEIM and notification call forms.
#pragma once

#include "pi/guid.h"
#include "pi/status.h"

// Declared ahead because the notification call form takes a pointer to the descriptor, which in
// turn holds a pointer of that form.
struct EFI_PEI_SERVICES;
struct EFI_PEI_NOTIFY_DESCRIPTOR;

typedef VOID* EFI_PEI_FILE_HANDLE;
typedef VOID* EFI_PEI_FV_HANDLE;

#define EFI_PEI_PPI_DESCRIPTOR_PIC_RESERVED 0x00000001u
#define EFI_PEI_PPI_DESCRIPTOR_PPI 0x00000010u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK 0x00000020u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH 0x00000040u
// Both notification kinds together, 0x20 | 0x40, for testing whether a descriptor is a
// notification at all.
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES 0x00000060u
// Marks the last descriptor of a list. Lists carry no count, so without this bit a walk runs past
// the end.
#define EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST 0x80000000u

struct EFI_PEI_PPI_DESCRIPTOR {
  UINT32 Flags;
  const EFI_GUID* Guid;
  VOID* Ppi;
};

typedef EFI_STATUS(EFIAPI* EFI_PEIM_NOTIFY_ENTRY_POINT)(const EFI_PEI_SERVICES** PeiServices,
                                                       EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor,
                                                       VOID* Ppi);

// Matches EFI_PEI_PPI_DESCRIPTOR in size and in its first two fields, so Flags can be read before
// deciding whether the third is an interface or a function.
struct EFI_PEI_NOTIFY_DESCRIPTOR {
  UINT32 Flags;
  const EFI_GUID* Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT Notify;
};

typedef EFI_STATUS(EFIAPI* EFI_PEIM_ENTRY_POINT2)(EFI_PEI_FILE_HANDLE FileHandle,
                                                 const EFI_PEI_SERVICES** PeiServices);

#if defined(__i386__)
static_assert(sizeof(EFI_PEI_PPI_DESCRIPTOR) == 12, "PPI descriptor is 12 bytes");
static_assert(sizeof(EFI_PEI_NOTIFY_DESCRIPTOR) == 12, "notify descriptor is 12 bytes");
static_assert(offsetof(EFI_PEI_PPI_DESCRIPTOR, Ppi) == 8, "Ppi at 8");
static_assert(offsetof(EFI_PEI_NOTIFY_DESCRIPTOR, Notify) == 8, "Notify at 8");
#endif
