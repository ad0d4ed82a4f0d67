// The PEIM dispatcher: passes over the dispatch volumes, loading and calling every PEIM
// whose dependencies are met, shadowing PEIMs into memory on request, and moving the core
// into permanent memory once a PEIM has installed it.
#pragma once

#include "core/private_data.h"
#include "pi/sec_handoff.h"

// Reports of a migration that cannot go on; each is followed by a halt, since the core has
// nowhere sound to continue.
#define SC_MIGRATION_TYPE (EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED)
#define SC_MIGRATION_NO_POOL 0x030F8004u        // IDT or record copy: pool allocation failed
#define SC_MIGRATION_NO_CORE_FILE 0x030F8005u   // no core file in the boot firmware volume
#define SC_MIGRATION_CORE_NOT_LOADED 0x030F8006u  // the core file did not load
#define SC_MIGRATION_RETURNED 0x030F8007u       // the core on the new stack returned

// Dispatches until a pass runs no PEIM or defers none. Does not return once a PEIM has
// installed permanent memory at first entry: the core continues from its memory copy.
void RunDispatcher(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private);

// Asks for the running PEIM to be called again from memory.
// EFI_SUCCESS; EFI_NOT_FOUND when FileHandle is not the running PEIM or its entry has not
// been called (it is still loading, being checked, or was refused); EFI_ALREADY_STARTED
// when it has asked before.
EFI_STATUS EFIAPI RegisterForShadow(EFI_PEI_FILE_HANDLE FileHandle);

// Points PassList at the PEIMs of Volume, a priori ones first, which the volume's record
// keeps in that order for later passes.
void BuildPassList(CorePrivateData* Private, DispatchFvRecord* Volume);

// Loads a file through the first Load File PPI instance that can, and publishes the image.
// EFI_SUCCESS; EFI_NOT_FOUND when no instance loads it. LoadStatus, when given, receives
// why: the first instance's failure other than EFI_NOT_FOUND, else EFI_NOT_FOUND.
EFI_STATUS LoadPeim(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, UINT64* EntryPoint,
                    UINT32* AuthenticationState, EFI_STATUS* LoadStatus = nullptr);

// Asks the Security2 PPI whether a loaded PEIM may run. EFI_NOT_FOUND without that PPI;
// EFI_SECURITY_VIOLATION when it asks to defer; otherwise the PPI's status (only
// EFI_SECURITY_VIOLATION stops the PEIM).
EFI_STATUS CheckSecurity(CorePrivateData* Private, const EFI_FIRMWARE_VOLUME_HEADER* Volume,
                         EFI_PEI_FILE_HANDLE FileHandle);

// Copies the IDT into pool memory (with the services anchor in front of it) and loads the
// IDT register with the copy. Halts after a report when the pool is exhausted.
void MoveIdtToMemory(const EFI_PEI_SERVICES** PeiServices);

// Calls again, from memory, the PEIMs that asked for it before memory existed.
void RunShadowedPeims(CorePrivateData* Private);

// Moves the core into permanent memory and continues there; never returns.
[[noreturn]] void MigrateCore(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private);

// Calls a PEIM entry point at the lower 32 bits of EntryPoint.
void CallPeim(UINT64 EntryPoint, EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

inline bool InS3Resume(const CorePrivateData* Private) {
  return Private->HandoffHob->BootMode == EFI_BOOT_ON_S3_RESUME;
}
