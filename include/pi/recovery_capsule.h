// The record a recovery module leaves once it has loaded a recovery capsule into memory.
#pragma once

#include "pi/hob.h"

PI_GUID(RECOVERY_CAPSULE_HOB_GUID, 0xDAC3CB98, 0x2295, 0x412E, 0x82, 0x6D, 0xFD, 0xEE, 0xA3, 0x20, 0xCF, 0x31);

// A GUID-extension HOB: the capsule's address, then a byte that is 0 when the capsule is good.
#pragma pack(push, 4)
struct RecoveryCapsuleHob {
  EFI_HOB_GUID_TYPE Header;
  uint64_t CapsuleAddress;  // plain uint64_t: the pack applies to it
  UINT8 Failed;
};
#pragma pack(pop)
static_assert(offsetof(RecoveryCapsuleHob, CapsuleAddress) == 24, "capsule address after the GUID");
static_assert(offsetof(RecoveryCapsuleHob, Failed) == 32, "status byte after the address");

// The size a recovery capsule must have: a complete flash image.
#define RECOVERY_IMAGE_SIZE 0x1000000u
