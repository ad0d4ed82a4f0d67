// The CmosServices PPI: one byte-packed record through which every module reaches CMOS RAM
// and the RTC. The record is the PPI's interface; every operation takes it first (This).
//
// Ids of ReadCmos/WriteCmos: a register number below 0x1000, or a CmosToken (0x1000 and up)
// naming a bit field: bits 0-2 bit offset, bits 3-11 register, bits 12-15 width (0-8).
#pragma once

#include "pi/cmos_hob.h"
#include "pi/services.h"
#include "pi/time.h"

// CCBF2786-CD6C-4308-BDFA-625870CEBF81
PI_GUID(gCmosServicesPpiGuid, 0xCCBF2786, 0xCD6C, 0x4308, 0xBD, 0xFA, 0x62, 0x58, 0x70, 0xCE, 0xBF, 0x81);
// 5A6A93F4-2907-4A34-BD11-6CA8A0959E09: installed, without an interface, once the CMOS HOB exists.
PI_GUID(gCmosDataSignalPpiGuid, 0x5A6A93F4, 0x2907, 0x4A34, 0xBD, 0x11, 0x6C, 0xA8, 0xA0, 0x95, 0x9E, 0x09);

// Flags (CmosServices.Flags).
#define CMOS_PPI_INSTALLED 0x00000001u
// The flags are single bits, so one Mask may combine several in SetFlags, ClearFlags and the two
// tests. The values are not contiguous: 0x20 and 0x800 have no name here.
#define CMOS_FOUND_INSTALLED 0x00000002u
#define CMOS_PPI_INSTALL_FAILED 0x00000004u
#define CMOS_INITIALIZED 0x00000008u
#define CMOS_FIRST_BOOT 0x00000010u
#define CMOS_PERMANENT_MEMORY 0x00000040u
#define CMOS_CHECKSUM_BAD 0x00000080u
#define CMOS_CHECKSUM_PENDING 0x00000100u
#define CMOS_DEFAULTS_SHORT 0x00000200u
#define CMOS_CHECKSUM_LOCKED 0x00000400u
#define CMOS_RTC_POWER_LOST 0x00001000u
#define CMOS_MEMORY_MODE 0x00002000u
#define CMOS_DEFAULTS_LOADED 0x00004000u
#define CMOS_KEEP_PRESERVED 0x00008000u
#define CMOS_FIRST_BOOT_DEFAULTS 0x00010000u
#define CMOS_BOOT_PROCESSOR 0x00020000u
#define CMOS_RECOVERY_DEFAULTS 0x00040000u
#define CMOS_BATTERY_GOOD 0x00080000u

// SelectStorage's How.
#define CMOS_STORAGE_MEMORY 0x4u
#define CMOS_STORAGE_HARDWARE 0x8u

// Dir of the access routines.
#define CMOS_READ 1
// Read is the nonzero direction, so a plain truth test of Dir means "read".
#define CMOS_WRITE 0

// What GetStatus fills in.
struct CmosStatusReport {
  // Each register number is reported beside its value, so a caller can show both without knowing
  // the register map.
  UINT8 DiagnosticRegister;  // 0x0E
  UINT8 DiagnosticValue;
  UINT8 RtcDRegister;        // 0x0D
  UINT8 RtcDValue;
  UINT8 Summary;             // CMOS_STATUS_* below; bits 6 and 7 are the caller's
};
static_assert(sizeof(CmosStatusReport) == 5, "the status report is 5 bytes");

// Summary bits are not the Flags bits: a bad checksum is 0x08 here and 0x80 in Flags, and the
// battery bit has the opposite sense to CMOS_BATTERY_GOOD. Translate each one; do not copy the
// word. A summary of 0x0A means a bad battery and a bad checksum.
#define CMOS_STATUS_MEMORY_MODE 0x01u
#define CMOS_STATUS_BATTERY_BAD 0x02u
#define CMOS_STATUS_RTC_POWER_LOST 0x04u
#define CMOS_STATUS_CHECKSUM_BAD 0x08u
#define CMOS_STATUS_DEFAULTS_LOADED 0x10u
#define CMOS_STATUS_FIRST_BOOT 0x20u

// Declared ahead because the operations below take the record that holds pointers to them.
struct CmosServices;

// Value is one byte even for a bit field. Token 0x3182, for example, splits into width 3, register
// (0x3182 >> 3) & 0x1FF = 0x30 and bit offset 2, which names bits 2-4 of register 0x30.
typedef EFI_STATUS(EFIAPI* CMOS_READ_CMOS)(CmosServices* This, UINT16 Id, UINT8* Value);
typedef EFI_STATUS(EFIAPI* CMOS_WRITE_CMOS)(CmosServices* This, UINT16 Id, UINT8 Value);
// Returns its result directly, with no status beside it. A token for the whole of register 0x40
// has width 8 and offset 0, which encodes as 0x8200.
typedef UINT16(EFIAPI* CMOS_FIND_BYTE_TOKEN)(CmosServices* This, UINT16 Register);
typedef EFI_STATUS(EFIAPI* CMOS_GET_STATUS)(CmosServices* This, CmosStatusReport* Report);
typedef EFI_STATUS(EFIAPI* CMOS_GET_TIME)(CmosServices* This, EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* CMOS_SET_TIME)(CmosServices* This, const EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* CMOS_INSTALL_SELF)(CmosServices* This);
typedef CmosServices*(EFIAPI* CMOS_VALIDATE)(CmosServices* This);
typedef EFI_STATUS(EFIAPI* CMOS_SELECT_STORAGE)(CmosServices* This, UINT32 How);
typedef EFI_STATUS(EFIAPI* CMOS_COMPUTE_CHECKSUM)(CmosServices* This, UINT16* Sum);
typedef EFI_STATUS(EFIAPI* CMOS_READ_CHECKSUM)(CmosServices* This, UINT16* Stored);
typedef EFI_STATUS(EFIAPI* CMOS_WRITE_CHECKSUM)(CmosServices* This, UINT16 Value);
typedef EFI_STATUS(EFIAPI* CMOS_LOAD_DEFAULTS)(CmosServices* This);
// One form serves both SetFlags and ClearFlags, so the compiler cannot notice if the two are
// swapped when the record is filled in. The same holds for the two flag tests below.
typedef VOID(EFIAPI* CMOS_CHANGE_FLAGS)(CmosServices* This, UINT32 Mask);
typedef BOOLEAN(EFIAPI* CMOS_TEST_FLAGS)(CmosServices* This, UINT32 Mask);
typedef EFI_STATUS(EFIAPI* CMOS_STORE_RECORD_ADDRESS)(CmosServices* This, UINT32 Value);
typedef EFI_STATUS(EFIAPI* CMOS_LOAD_RECORD_ADDRESS)(CmosServices* This, UINT32* Value);

#pragma pack(push, 1)
// Byte packing fixes each offset for the modules that share the record, so inserting or resizing a
// field breaks them. It also leaves later pointers unaligned, such as DefaultTable at 0x72: access
// them through the structure and not through a plain pointer to the field.
struct CmosServices {
  const EFI_PEI_SERVICES** PeiServices;
  CMOS_READ_CMOS ReadCmos;
  CMOS_WRITE_CMOS WriteCmos;
  CMOS_FIND_BYTE_TOKEN FindByteToken;
  CMOS_GET_STATUS GetStatus;
  CMOS_GET_TIME GetTime;
  CMOS_SET_TIME SetTime;
  // Holds the place between SetTime and InstallSelf, which must stay at 0x20.
  UINT32 Reserved1C;
  CMOS_INSTALL_SELF InstallSelf;
  CMOS_VALIDATE Validate;
  EFI_GUID Guid;
  // The descriptors are part of the record but hold raw addresses of their GUID and interface. A
  // bytewise copy of the record keeps the old addresses, so they must be set again if they should
  // refer to the copy.
  EFI_PEI_PPI_DESCRIPTOR SignalDescriptor;
  EFI_PEI_PPI_DESCRIPTOR ServicesDescriptor;
  UINT8 Reserved50[24];
  // The two limits of the managed register range; the CMOS HOB carries the same pair.
  UINT16 FirstRegister;
  UINT16 LastRegister;
  const UINT16* TokenTable;
  // The tables are bounded by their counts and not by an end entry, so a table and its count must
  // change together. The HOB has room for 13 tokens.
  UINT16 TokenCount;
  // The default table; in memory mode also the image that stands in for the managed range.
  // Every table it points at holds CMOS_HOB_IMAGE_ROOM entries (see cmos/cmos_image.h).
  UINT16* DefaultTable;
  // The HOB's image room also takes one entry per reserved register: with all 13 reserved slots
  // used, 82 - 13 = 69 default entries fit.
  UINT16 DefaultCount;
  const UINT16* PreservedList;
  // Must not exceed the 77 entries of CMOS_HOB_PRESERVED_ROOM if the list is to fit in the HOB.
  UINT16 PreservedCount;
  const UINT16* ReservedList;
  UINT16 ReservedCount;
  CMOS_SELECT_STORAGE SelectStorage;
  // A 16-bit field among pointers, so the operations after it sit at offsets such as 0x8A that are
  // not multiples of 4.
  UINT16 LastChecksum;
  CMOS_COMPUTE_CHECKSUM ComputeChecksum;
  CMOS_READ_CHECKSUM ReadChecksum;
  CMOS_WRITE_CHECKSUM WriteChecksum;
  CMOS_LOAD_DEFAULTS LoadDefaults;
  // The HOB has its own copy of this word. A direct write here changes only this one and leaves
  // the two out of step.
  UINT32 Flags;
  CMOS_CHANGE_FLAGS SetFlags;
  CMOS_CHANGE_FLAGS ClearFlags;
  CMOS_TEST_FLAGS TestAllFlags;
  CMOS_TEST_FLAGS TestAnyFlag;
  // Test for 0 before following it, since the services can be in use earlier than the HOB.
  CmosHob* Hob;  // 0 until the CMOS HOB exists
  CMOS_STORE_RECORD_ADDRESS StoreRecordAddress;
  CMOS_LOAD_RECORD_ADDRESS LoadRecordAddress;
};
#pragma pack(pop)

#if defined(__i386__)
// The offsets hold only where pointers take 4 bytes, hence the guard. The total of 186 is not a
// multiple of 4, which shows that no tail padding is added.
static_assert(sizeof(CmosServices) == 186, "CmosServices is 186 bytes");
static_assert(offsetof(CmosServices, ReadCmos) == 0x04, "ReadCmos");
static_assert(offsetof(CmosServices, WriteCmos) == 0x08, "WriteCmos");
static_assert(offsetof(CmosServices, FindByteToken) == 0x0C, "FindByteToken");
static_assert(offsetof(CmosServices, GetStatus) == 0x10, "GetStatus");
static_assert(offsetof(CmosServices, GetTime) == 0x14, "GetTime");
static_assert(offsetof(CmosServices, SetTime) == 0x18, "SetTime");
static_assert(offsetof(CmosServices, Reserved1C) == 0x1C, "reserved at 0x1C");
static_assert(offsetof(CmosServices, InstallSelf) == 0x20, "InstallSelf");
static_assert(offsetof(CmosServices, Validate) == 0x24, "Validate");
static_assert(offsetof(CmosServices, Guid) == 0x28, "Guid");
static_assert(offsetof(CmosServices, SignalDescriptor) == 0x38, "SignalDescriptor");
static_assert(offsetof(CmosServices, ServicesDescriptor) == 0x44, "ServicesDescriptor");
static_assert(offsetof(CmosServices, Reserved50) == 0x50, "reserved at 0x50");
static_assert(offsetof(CmosServices, FirstRegister) == 0x68, "FirstRegister");
static_assert(offsetof(CmosServices, LastRegister) == 0x6A, "LastRegister");
static_assert(offsetof(CmosServices, TokenTable) == 0x6C, "TokenTable");
static_assert(offsetof(CmosServices, TokenCount) == 0x70, "TokenCount");
static_assert(offsetof(CmosServices, DefaultTable) == 0x72, "DefaultTable");
static_assert(offsetof(CmosServices, DefaultCount) == 0x76, "DefaultCount");
static_assert(offsetof(CmosServices, PreservedList) == 0x78, "PreservedList");
static_assert(offsetof(CmosServices, PreservedCount) == 0x7C, "PreservedCount");
static_assert(offsetof(CmosServices, ReservedList) == 0x7E, "ReservedList");
static_assert(offsetof(CmosServices, ReservedCount) == 0x82, "ReservedCount");
static_assert(offsetof(CmosServices, SelectStorage) == 0x84, "SelectStorage");
static_assert(offsetof(CmosServices, LastChecksum) == 0x88, "LastChecksum");
static_assert(offsetof(CmosServices, ComputeChecksum) == 0x8A, "ComputeChecksum");
static_assert(offsetof(CmosServices, ReadChecksum) == 0x8E, "ReadChecksum");
static_assert(offsetof(CmosServices, WriteChecksum) == 0x92, "WriteChecksum");
static_assert(offsetof(CmosServices, LoadDefaults) == 0x96, "LoadDefaults");
static_assert(offsetof(CmosServices, Flags) == 0x9A, "Flags");
static_assert(offsetof(CmosServices, SetFlags) == 0x9E, "SetFlags");
static_assert(offsetof(CmosServices, ClearFlags) == 0xA2, "ClearFlags");
static_assert(offsetof(CmosServices, TestAllFlags) == 0xA6, "TestAllFlags");
static_assert(offsetof(CmosServices, TestAnyFlag) == 0xAA, "TestAnyFlag");
static_assert(offsetof(CmosServices, Hob) == 0xAE, "Hob");
static_assert(offsetof(CmosServices, StoreRecordAddress) == 0xB2, "StoreRecordAddress");
static_assert(offsetof(CmosServices, LoadRecordAddress) == 0xB6, "LoadRecordAddress");
#endif
