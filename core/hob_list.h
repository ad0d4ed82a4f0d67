// The HOB list: the hand-off table, HOB and pool carving, and allocation records.
#pragma once

#include "pi/hob.h"
#include "pi/services.h"

// Largest HobLength that a 16-bit length rounded up to 8 can still express.
#define HOB_MAX_LENGTH 0xFFF8u
// Largest pool request: its 8-byte HOB header must fit in HOB_MAX_LENGTH too.
#define POOL_MAX_SIZE (HOB_MAX_LENGTH - sizeof(EFI_HOB_MEMORY_POOL))

// Writes a fresh list at Base covering Size bytes: the hand-off HOB, then the end HOB.
// Returns EFI_SUCCESS.
EFI_STATUS WriteHandoffTable(EFI_BOOT_MODE BootMode, UINT64 Base, UINT64 Size);

// GetHobList: stores the head of the list (the hand-off HOB) in *HobList.
// Returns EFI_SUCCESS.
EFI_STATUS EFIAPI GetHobList(const EFI_PEI_SERVICES** PeiServices, VOID** HobList);

// CreateHob: carves a HOB of Length bytes rounded up to 8 from the bottom of free memory
// and writes its header; the body is left as it was.
// Returns EFI_SUCCESS, or EFI_OUT_OF_RESOURCES when free memory is too small or Length
// cannot be expressed as a HobLength (0, or above HOB_MAX_LENGTH).
EFI_STATUS EFIAPI CreateHob(const EFI_PEI_SERVICES** PeiServices, UINT16 Type, UINT16 Length, VOID** Hob);

// AllocatePool: a pool HOB whose body, 8 bytes in, is the buffer; not cleared.
// Returns EFI_SUCCESS, or EFI_OUT_OF_RESOURCES when free memory is too small or Size is
// above POOL_MAX_SIZE (*Buffer is then NULL).
EFI_STATUS EFIAPI AllocatePool(const EFI_PEI_SERVICES** PeiServices, UINTN Size, VOID** Buffer);

// Appends a memory allocation HOB; Name NULL leaves the name all zero.
// Returns EFI_SUCCESS or CreateHob's EFI_OUT_OF_RESOURCES.
EFI_STATUS RecordAllocation(const EFI_PEI_SERVICES** PeiServices, UINT64 Base, UINT64 Length,
                            const EFI_GUID* Name, EFI_MEMORY_TYPE MemoryType);

// Appends the stack allocation HOB (stack GUID, EfiLoaderData).
// Returns EFI_SUCCESS or CreateHob's EFI_OUT_OF_RESOURCES.
EFI_STATUS RecordStack(const EFI_PEI_SERVICES** PeiServices, UINT64 Base, UINT64 Length);

// Bytes between the bottom and the top of free memory; 0 when the two have crossed.
UINT64 FreeMemoryBytes(const EFI_HOB_HANDOFF_INFO_TABLE* Handoff);

// Points a 32-bit address carried in a 64-bit HOB field.
template <typename T>
inline T* HobAddress(UINT64 Value) {
  return reinterpret_cast<T*>(static_cast<UINTN>(Value));
}
