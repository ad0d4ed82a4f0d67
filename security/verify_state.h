// What the verifier keeps between calls, in a GUID HOB (found again after the HOB list moves
// into memory): the settings read from the boot volume, the boot volume's range, and every
// signed section it has checked, so that the section searches of one file (dependency, image)
// and the policy check pay for one verification.
#pragma once

#include "pi/hob.h"
#include "pi/services.h"
#include "security/signature_check.h"

PI_GUID(gVerifyStateHobGuid, 0x6D3B0F6E, 0x21C4, 0x4B0A, 0x8E, 0x47, 0x5A, 0x93, 0x2C, 0x1E, 0x7B, 0x60);

#define VERIFY_MAX_SECTIONS 16u
#define VERIFY_MAX_REFUSED 8u

enum class VerifyMode : UINT32 { Enforce = 0, LogOnly = 1 };

struct CheckedSection {
  UINT32 Section;     // address of the section header
  UINT32 Data;        // its signed data
  UINT32 DataLength;
  UINT32 Result;      // a Verdict
};

struct VerifyState {
  EFI_HOB_GUID_TYPE Header;
  UINT32 Mode;        // a VerifyMode
  UINT32 BootVolume, BootVolumeLength;
  UINT32 TemporaryRam, TemporaryRamLength;  // checked sections there are forgotten at memory
  UINT32 KeyHashes, KeyCount;               // the trusted-keys file's data, in the boot volume
  UINT32 PolicyText, PolicyTextLength;      // the policy file's data (0: no file)
  UINT32 SettingsMeasured;                  // policy and keys measured into PCR 7
  UINT32 Signatures;                        // RSA verifications run
  UINT32 SectionCount;
  UINT64 VerifiedBytes;                     // bytes hashed for signatures
  UINT64 HashInstructions;                  // guest instructions spent hashing signed data
  UINT64 RsaInstructions;                   // ... and in the RSA step
  UINT64 KeyInstructions;                   // ... and in finding the signer's key (hashing its modulus)
  UINT32 RefusedCount;
  UINT32 Refused[VERIFY_MAX_REFUSED];       // files reported as refused, each reported once
  CheckedSection Sections[VERIFY_MAX_SECTIONS];
};

// The state HOB, or null before the verifier made it (or when its HOB is damaged).
VerifyState* FindVerifyState(const EFI_PEI_SERVICES** PeiServices);
// Makes the state HOB of HobSize bytes (the state and what its PEIM keeps after it), zeroed
// but for its header; null when no HOB can be made.
VerifyState* CreateVerifyState(const EFI_PEI_SERVICES** PeiServices, UINT16 HobSize = sizeof(VerifyState));

TrustedKeys KeysOf(const VerifyState* State);

// The earlier verdict on the section at Section, or null.
const CheckedSection* FindChecked(const VerifyState* State, const VOID* Section);
// Keeps the verdict. When the table is full it takes the place of the oldest entry that only
// spares a second check (a refusal, or a verified section whose data holds no volume image);
// entries the files of a verified volume are judged by are never dropped, and when all are
// such, this verdict is not kept (it is checked again when asked again).
void RememberChecked(VerifyState* State, const VOID* Section, const SignedSectionView& View, Verdict Result);

// True when [Address, Address + Length) lies inside the data of a section that verified.
bool InVerifiedData(const VerifyState* State, UINTN Address, UINTN Length);
// The checked section whose data holds [Address, Address + Length), verified or not; a
// verified one first. Null when none does.
const CheckedSection* CheckedDataHolding(const VerifyState* State, UINTN Address, UINTN Length);
// True when [Address, Address + Length) lies inside the boot volume.
bool InBootVolume(const VerifyState* State, UINTN Address, UINTN Length);

// Forgets the sections checked in temporary RAM: once memory is in use, those addresses can
// hold other bytes.
void ForgetTemporaryRam(VerifyState* State);
