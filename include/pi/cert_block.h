// The signed-section form: a GUID-defined section named EFI_CERT_TYPE_RSA2048_SHA256_GUID whose
// data starts with EFI_CERT_BLOCK_RSA_2048_SHA256; the signature (RSASSA-PKCS1-v1_5, SHA-256,
// public exponent 65537) covers the section bytes from DataOffset to the section's end.
#pragma once

#include "pi/guid.h"

PI_GUID(gEfiCertTypeRsa2048Sha256Guid, 0xA7717414, 0xC616, 0x4977, 0x94, 0x20, 0x84, 0x47, 0x12, 0xA7, 0x35, 0xBF);
PI_GUID(gEfiHashAlgorithmSha256Guid, 0x51AA59DE, 0xFDF2, 0x4EA3, 0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9);
// The CRC32 GUID-defined section: a 32-bit CRC of the data follows the 24-byte header.
PI_GUID(gEfiCrc32GuidedSectionExtractionGuid, 0xFC1BCDB0, 0x7D31, 0x49AA, 0x93, 0x6A, 0xA4, 0x60, 0x0D, 0x9D, 0xD0,
        0x83);

#define RSA2048_BYTES 256u

#pragma pack(push, 1)
struct EFI_CERT_BLOCK_RSA_2048_SHA256 {
  EFI_GUID HashType;
  UINT8 PublicKey[RSA2048_BYTES];  // the modulus, big-endian
  UINT8 Signature[RSA2048_BYTES];
};
#pragma pack(pop)
static_assert(sizeof(EFI_CERT_BLOCK_RSA_2048_SHA256) == 528, "cert block is 528 bytes");
static_assert(offsetof(EFI_CERT_BLOCK_RSA_2048_SHA256, Signature) == 272, "Signature at 272");

// Authentication status bits of an extraction's result.
#define EFI_AUTH_STATUS_PLATFORM_OVERRIDE 0x01u
#define EFI_AUTH_STATUS_IMAGE_SIGNED 0x02u
#define EFI_AUTH_STATUS_NOT_TESTED 0x04u
#define EFI_AUTH_STATUS_TEST_FAILED 0x08u
