// The records of the TCG crypto-agile event log, as a DXE core publishes it: a TCG_PCR_EVENT
// (the SHA-1 form) carrying the "Spec ID Event03" description of the algorithms, then one
// TCG_PCR_EVENT2 per measurement with a digest per active bank, all little-endian. PEI hands
// each record to DXE in a GUID HOB of its own (kEventLogHobGuid), in log order.
#pragma once

#include "pi/guid.h"

namespace tcg {

// Event types of the PC client firmware profile.
constexpr UINT32 EV_POST_CODE = 0x1, EV_NO_ACTION = 0x3, EV_SEPARATOR = 0x4, EV_S_CRTM_CONTENTS = 0x7,
                 EV_S_CRTM_VERSION = 0x8, EV_PLATFORM_CONFIG_FLAGS = 0xA,
                 EV_EFI_VARIABLE_DRIVER_CONFIG = 0x80000001, EV_EFI_PLATFORM_FIRMWARE_BLOB = 0x80000008,
                 EV_EFI_HANDOFF_TABLES = 0x80000009, EV_EFI_PLATFORM_FIRMWARE_BLOB2 = 0x8000000A;

// A separator's data: 0 closes a PCR normally, 1 marks an error (attestation must fail).
constexpr UINT32 kSeparatorNormal = 0, kSeparatorError = 1;

#pragma pack(push, 1)
struct TCG_PCR_EVENT_HEADER {
  UINT32 PCRIndex;
  UINT32 EventType;
  UINT8 Digest[20];
  UINT32 EventSize;
};
static_assert(sizeof(TCG_PCR_EVENT_HEADER) == 32, "TCG_PCR_EVENT without its event");

struct TCG_EfiSpecIdEventHeader {
  UINT8 Signature[16];  // "Spec ID Event03\0"
  UINT32 PlatformClass;
  UINT8 SpecVersionMinor;
  UINT8 SpecVersionMajor;
  UINT8 SpecErrata;
  UINT8 UintnSize;  // 1: 32-bit UINTN, 2: 64-bit
  UINT32 NumberOfAlgorithms;
  // then { UINT16 AlgorithmId; UINT16 DigestSize; } per algorithm, UINT8 VendorInfoSize, vendor bytes
};
static_assert(sizeof(TCG_EfiSpecIdEventHeader) == 28, "TCG_EfiSpecIdEvent up to its algorithms");

// EV_EFI_PLATFORM_FIRMWARE_BLOB2: a description (of BlobDescriptionSize bytes) precedes these.
struct PlatformFirmwareBlob {
  UINT64 BlobBase;
  UINT64 BlobLength;
};
static_assert(sizeof(PlatformFirmwareBlob) == 16, "base and length");
#pragma pack(pop)

constexpr UINT8 kSpecIdSignature[16] = {'S', 'p', 'e', 'c', ' ', 'I', 'D', ' ', 'E', 'v', 'e', 'n', 't', '0', '3', 0};

// GUID HOBs PEI leaves for DXE: one log record each, and the TPM status (tpm_status_hob.h).
PI_GUID(kEventLogHobGuid, 0x8C4A1E63, 0x2F07, 0x4B9D, 0xA6, 0x15, 0x3E, 0x72, 0xC9, 0x0B, 0xD8, 0x41);
PI_GUID(kTpmStatusHobGuid, 0x2D6F90B4, 0x71C3, 0x4E28, 0x9A, 0x5E, 0x0C, 0x8B, 0x63, 0xF1, 0x27, 0xA9);

}  // namespace tcg
