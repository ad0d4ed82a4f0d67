// The TPM 2.0 commands the firmware sends, marshalled and unmarshalled here, every
// response field checked against the bytes the response holds.
#pragma once

#include "security/tpm2_algs.h"
#include "security/tpm_status.h"
#include "security/tpm_tis.h"

namespace tpm {

constexpr UINT16 kStNoSessions = 0x8001, kStSessions = 0x8002;
constexpr UINT32 kCcStartup = 0x144, kCcShutdown = 0x145, kCcSelfTest = 0x143, kCcGetCapability = 0x17A,
                 kCcPcrRead = 0x17E, kCcPcrExtend = 0x182;
constexpr UINT16 kSuClear = 0x0000, kSuState = 0x0001;
constexpr UINT32 kRcSuccess = 0x000, kRcInitialize = 0x100;
constexpr UINT32 kCapPcrs = 0x00000005;
constexpr UINT32 kRsPw = 0x40000009;

// The buffers a command and its response take (the largest: an extend of four banks).
constexpr UINT32 kCommandBufferSize = 224, kResponseBufferSize = 256;

// The outcome of one command: the transport's status, or ResponseCode with the TPM's code.
struct Result {
  Status Code;
  UINT32 ResponseCode;
  bool Ok() const { return Code == Status::Success; }
};

// TPM2_Startup(Type). TPM_RC_INITIALIZE (already started) counts as success.
Result Startup(const Tis& Device, UINT16 Type);
// TPM2_Shutdown(Type): before a suspend, SU_STATE keeps the PCRs for Startup(SU_STATE).
Result Shutdown(const Tis& Device, UINT16 Type);
// TPM2_SelfTest(fullTest = NO): the TPM tests what it has not tested yet (a full test takes
// the TPM milliseconds that the boot would spend polling).
Result SelfTest(const Tis& Device);
// TPM2_GetCapability(TPM_CAP_PCRS): *Active receives the banks with at least one PCR
// selected that this firmware hashes; *Unknown is set when a bank it cannot hash is active.
Result GetActiveBanks(const Tis& Device, BankSet* Active, bool* Unknown);
// TPM2_PCR_Extend(Pcr) with the digests of Digests.Banks (the password session, empty auth).
Result PcrExtend(const Tis& Device, UINT32 Pcr, const DigestSet& Digests);
// TPM2_PCR_Read of one PCR in the bank kBanks[Bank]; Digest gets its kBanks[Bank].DigestSize bytes.
Result PcrRead(const Tis& Device, UINT32 Pcr, UINT32 Bank, UINT8* Digest);

// The parts of a response after the transport: header checks and the parameter area.
// Exposed for the fuzz harness and tests; Body/BodySize give the bytes after the header.
//   Success, BadResponse (size field, tag), ResponseCode
Result CheckResponse(const UINT8* Response, UINT32 Size, const UINT8** Body, UINT32* BodySize);
// GetCapability(TPM_CAP_PCRS)'s body: moreData, capability, TPML_PCR_SELECTION.
Result ParsePcrCapability(const UINT8* Body, UINT32 Size, BankSet* Active, bool* Unknown);
// PCR_Read's body for one PCR of one bank.
Result ParsePcrRead(const UINT8* Body, UINT32 Size, UINT32 Pcr, UINT32 Bank, UINT8* Digest);

}  // namespace tpm
