// The PEI Services table.
#pragma once

#include "pi/boot_mode.h"
#include "pi/firmware_file.h"
#include "pi/firmware_volume.h"
#include "pi/hob.h"
#include "pi/ppi.h"
#include "pi/section.h"
#include "pi/status_code.h"

// Defines the table through which PEI modules reach the core: PPI database, boot mode, HOBs,
// firmware volumes, memory, status reports and reset. Modules hold a pointer to a pointer to the
// table and pass it back as the first argument of most calls, so the core can move the table by
// changing the inner pointer. The CPU I/O and PCI entries are pointers to interfaces, not
// functions, and need only the forward declarations here.
struct EFI_PEI_CPU_IO_PPI;
struct EFI_PEI_PCI_CFG2_PPI;

// Stored little-endian, the lowest byte 0x50 comes first, so the text reads forwards in memory.
#define EFI_PEI_SERVICES_SIGNATURE 0x5652455320494550ull  // "PEI SERV"
// Major revision 1 in the upper half, minor 0x14 (20) in the lower.
#define EFI_PEI_SERVICES_REVISION 0x00010014u

#pragma pack(push, 4)
// Packing to 4 keeps the 64-bit signature from raising the alignment to 8 on any target; the size
// is 8 + 4 * 4 = 24.
struct EFI_TABLE_HEADER {
  uint64_t Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
#pragma pack(pop)

typedef const EFI_PEI_SERVICES** PEI_SERVICES;

// PpiList is an array with no count; a flag in the last descriptor ends it.
typedef EFI_STATUS(EFIAPI* EFI_PEI_INSTALL_PPI)(const EFI_PEI_SERVICES** PeiServices,
                                               const EFI_PEI_PPI_DESCRIPTOR* PpiList);
// Swaps one installed descriptor for another, so OldPpi must be the descriptor that was installed,
// not an equal copy.
typedef EFI_STATUS(EFIAPI* EFI_PEI_REINSTALL_PPI)(const EFI_PEI_SERVICES** PeiServices,
                                                 const EFI_PEI_PPI_DESCRIPTOR* OldPpi,
                                                 const EFI_PEI_PPI_DESCRIPTOR* NewPpi);
// Instance counts from 0 among the PPIs sharing this GUID, so a caller finds duplicates by raising
// it until the lookup fails.
typedef EFI_STATUS(EFIAPI* EFI_PEI_LOCATE_PPI)(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid,
                                              UINTN Instance, EFI_PEI_PPI_DESCRIPTOR** PpiDescriptor,
                                              VOID** Ppi);
// Uses the same flag-terminated array form as InstallPpi, with notify descriptors.
typedef EFI_STATUS(EFIAPI* EFI_PEI_NOTIFY_PPI)(const EFI_PEI_SERVICES** PeiServices,
                                              const EFI_PEI_NOTIFY_DESCRIPTOR* NotifyList);
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_BOOT_MODE)(const EFI_PEI_SERVICES** PeiServices,
                                                 EFI_BOOT_MODE* BootMode);
typedef EFI_STATUS(EFIAPI* EFI_PEI_SET_BOOT_MODE)(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode);
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_HOB_LIST)(const EFI_PEI_SERVICES** PeiServices, VOID** HobList);
// Length covers the HOB's own header as well as its data, and its 16 bits cap a HOB below 64 KiB.
typedef EFI_STATUS(EFIAPI* EFI_PEI_CREATE_HOB)(const EFI_PEI_SERVICES** PeiServices, UINT16 Type,
                                              UINT16 Length, VOID** Hob);
// Volumes are numbered from 0; raise Instance until the call fails to visit them in turn.
typedef EFI_STATUS(EFIAPI* EFI_PEI_FFS_FIND_NEXT_VOLUME2)(const EFI_PEI_SERVICES** PeiServices,
                                                         UINTN Instance, EFI_PEI_FV_HANDLE* VolumeHandle);
// FileHandle is both input and output: a null handle starts the search, and the previous handle
// continues it.
typedef EFI_STATUS(EFIAPI* EFI_PEI_FFS_FIND_NEXT_FILE2)(const EFI_PEI_SERVICES** PeiServices,
                                                       EFI_FV_FILETYPE SearchType,
                                                       EFI_PEI_FV_HANDLE FvHandle,
                                                       EFI_PEI_FILE_HANDLE* FileHandle);
// Takes no instance number, so it yields the first match; the result points past the section
// header.
typedef EFI_STATUS(EFIAPI* EFI_PEI_FFS_FIND_SECTION_DATA2)(const EFI_PEI_SERVICES** PeiServices,
                                                          EFI_SECTION_TYPE SectionType,
                                                          EFI_PEI_FILE_HANDLE FileHandle,
                                                          VOID** SectionData);
// Called by the module that brings up RAM. The core moves over to the new range only after that
// module returns, so the caller keeps running on its old stack.
typedef EFI_STATUS(EFIAPI* EFI_PEI_INSTALL_PEI_MEMORY)(const EFI_PEI_SERVICES** PeiServices,
                                                      EFI_PHYSICAL_ADDRESS MemoryBegin, UINT64 MemoryLength);
// Pages are 4 KiB each: 3 pages are 0x3000 bytes.
typedef EFI_STATUS(EFIAPI* EFI_PEI_ALLOCATE_PAGES)(const EFI_PEI_SERVICES** PeiServices,
                                                  EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                                  EFI_PHYSICAL_ADDRESS* Memory);
// The table has no matching free call, so pool memory is never handed back through it.
typedef EFI_STATUS(EFIAPI* EFI_PEI_ALLOCATE_POOL)(const EFI_PEI_SERVICES** PeiServices, UINTN Size,
                                                 VOID** Buffer);
// This and the next call take no services pointer, so they cannot be called with the usual first
// argument.
typedef VOID(EFIAPI* EFI_PEI_COPY_MEM)(VOID* Destination, VOID* Source, UINTN Length);
// Size comes before Value, the reverse of the C library's memset.
typedef VOID(EFIAPI* EFI_PEI_SET_MEM)(VOID* Buffer, UINTN Size, UINT8 Value);
typedef EFI_STATUS(EFIAPI* EFI_PEI_REPORT_STATUS_CODE)(const EFI_PEI_SERVICES** PeiServices,
                                                      EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                                      UINT32 Instance, const EFI_GUID* CallerId,
                                                      const EFI_STATUS_CODE_DATA* Data);
typedef EFI_STATUS(EFIAPI* EFI_PEI_RESET_SYSTEM)(const EFI_PEI_SERVICES** PeiServices);
// From here on the file-system calls identify their target by handle alone and take no services
// pointer.
typedef EFI_STATUS(EFIAPI* EFI_PEI_FFS_FIND_BY_NAME)(const EFI_GUID* FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                                    EFI_PEI_FILE_HANDLE* FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_PEI_FFS_GET_FILE_INFO)(EFI_PEI_FILE_HANDLE FileHandle, EFI_FV_FILE_INFO* FileInfo);
typedef EFI_STATUS(EFIAPI* EFI_PEI_FFS_GET_VOLUME_INFO)(EFI_PEI_FV_HANDLE VolumeHandle, EFI_FV_INFO* VolumeInfo);
// Asks for the calling module to be run again from memory once RAM is installed.
typedef EFI_STATUS(EFIAPI* EFI_PEI_REGISTER_FOR_SHADOW)(EFI_PEI_FILE_HANDLE FileHandle);

// The 24 slots in the published order.
struct EFI_PEI_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_PEI_INSTALL_PPI InstallPpi;
  EFI_PEI_REINSTALL_PPI ReInstallPpi;
  EFI_PEI_LOCATE_PPI LocatePpi;
  EFI_PEI_NOTIFY_PPI NotifyPpi;
  EFI_PEI_GET_BOOT_MODE GetBootMode;
  EFI_PEI_SET_BOOT_MODE SetBootMode;
  EFI_PEI_GET_HOB_LIST GetHobList;
  EFI_PEI_CREATE_HOB CreateHob;
  EFI_PEI_FFS_FIND_NEXT_VOLUME2 FfsFindNextVolume;
  EFI_PEI_FFS_FIND_NEXT_FILE2 FfsFindNextFile;
  EFI_PEI_FFS_FIND_SECTION_DATA2 FfsFindSectionData;
  EFI_PEI_INSTALL_PEI_MEMORY InstallPeiMemory;
  EFI_PEI_ALLOCATE_PAGES AllocatePages;
  EFI_PEI_ALLOCATE_POOL AllocatePool;
  EFI_PEI_COPY_MEM CopyMem;
  EFI_PEI_SET_MEM SetMem;
  EFI_PEI_REPORT_STATUS_CODE ReportStatusCode;
  EFI_PEI_RESET_SYSTEM ResetSystem;
  // Plain pointers that a platform module can set to its own interface, so read them at each use
  // rather than caching them.
  EFI_PEI_CPU_IO_PPI* CpuIo;
  EFI_PEI_PCI_CFG2_PPI* PciCfg;
  EFI_PEI_FFS_FIND_BY_NAME FfsFindFileByName;
  EFI_PEI_FFS_GET_FILE_INFO FfsGetFileInfo;
  EFI_PEI_FFS_GET_VOLUME_INFO FfsGetVolumeInfo;
  EFI_PEI_REGISTER_FOR_SHADOW RegisterForShadow;
};

static_assert(sizeof(EFI_TABLE_HEADER) == 24, "table header");
#if defined(__i386__)
// The 24-byte header plus 24 pointers of 4 bytes make 24 + 96 = 120.
static_assert(sizeof(EFI_PEI_SERVICES) == 120, "services table is 120 bytes");
// Slot n lies at 24 + 4 * (n - 1), so slot 7 is at 48. These checks catch a member added, dropped
// or resized between them.
static_assert(offsetof(EFI_PEI_SERVICES, InstallPpi) == 24 + 4 * 0, "slot 1");
static_assert(offsetof(EFI_PEI_SERVICES, GetHobList) == 24 + 4 * 6, "slot 7");
static_assert(offsetof(EFI_PEI_SERVICES, FfsFindSectionData) == 24 + 4 * 10, "slot 11");
static_assert(offsetof(EFI_PEI_SERVICES, CopyMem) == 24 + 4 * 14, "slot 15");
static_assert(offsetof(EFI_PEI_SERVICES, ReportStatusCode) == 24 + 4 * 16, "slot 17");
static_assert(offsetof(EFI_PEI_SERVICES, CpuIo) == 24 + 4 * 18, "slot 19");
static_assert(offsetof(EFI_PEI_SERVICES, PciCfg) == 24 + 4 * 19, "slot 20");
static_assert(offsetof(EFI_PEI_SERVICES, FfsFindFileByName) == 24 + 4 * 20, "slot 21");
static_assert(offsetof(EFI_PEI_SERVICES, RegisterForShadow) == 24 + 4 * 23, "slot 24");
#endif
