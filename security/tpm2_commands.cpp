/*
 * Builds TPM 2.0 commands, sends them over TIS and checks the answers. Each command is written
 * into a stack buffer with a zero size field; Exchange patches the size, sends the command and
 * lets CheckResponse strip the response header. What remains goes to a parser where the command
 * returns data. The parsers work on plain bytes and need no TPM. Failures come back as a Result,
 * which holds a response code only if the TPM sent one.
 */
#include "security/tpm2_commands.h"

#include "security/tpm2_wire.h"

namespace tpm {

namespace {

constexpr UINT32 kHeaderSize = 10;

Result Fail(Status S) { return {S, 0}; }

void Header(WireWriter& W, UINT16 Tag, UINT32 Code) {
  W.U16(Tag);
  W.U32(0);  // the size, patched when the command is complete
  W.U32(Code);
}

// The empty password session an authorized command carries.
void PasswordSession(WireWriter& W) {
  // The bytes that follow, without this field: 4 + 2 + 1 + 2 = 9.
  W.U32(9);  // authorizationSize
  W.U32(kRsPw);
  W.U16(0);  // nonce
  W.U8(0);   // sessionAttributes
  W.U16(0);  // hmac
}

// Completes W's command, sends it and checks the response's header; Body gets what follows.
Result Exchange(const Tis& D, WireWriter& W, UINT8* Command, UINT8* Response, const UINT8** Body,
                UINT32* BodySize) {
  // The size field lies behind the 2-byte tag. Ok is asked after the patch and before sending, so
  // a command that overflowed its buffer never reaches the TPM. Body points into Response and
  // lives no longer than that buffer.
  W.Patch32(2, W.Size());
  if (!W.Ok()) return Fail(Status::CommandTooLarge);
  UINT32 size = 0;
  Status s = TisCommand(D, Command, W.Size(), Response, kResponseBufferSize, &size);
  if (s != Status::Success) return Fail(s);
  return CheckResponse(Response, size, Body, BodySize);
}

// Sends a command with a single parameter, of 2 bytes or 1, giving 12 or 11 bytes in all. The
// response body is dropped; only the Result counts.
Result SimpleCommand(const Tis& D, UINT32 Code, bool WithU16, UINT16 Arg16, UINT8 Arg8) {
  UINT8 command[kCommandBufferSize], response[kResponseBufferSize];
  WireWriter w(command, sizeof command);
  Header(w, kStNoSessions, Code);
  if (WithU16) {
    w.U16(Arg16);
  } else {
    w.U8(Arg8);
  }
  const UINT8* body;
  UINT32 bodySize;
  return Exchange(D, w, command, response, &body, &bodySize);
}

}  // namespace

Result CheckResponse(const UINT8* Response, UINT32 Size, const UINT8** Body, UINT32* BodySize) {
  WireReader r(Response, Size);
  UINT16 tag = r.U16();
  UINT32 size = r.U32();
  UINT32 code = r.U32();
  // Reading the three fields takes 2 + 4 + 4 = 10 bytes, so Ok here also guarantees that Size -
  // kHeaderSize cannot wrap. The stated size must equal the bytes received.
  if (!r.Ok() || size != Size) return Fail(Status::BadResponse);
  // The code is tested before the tag, so an error answer keeps its code whatever tag it bears.
  // Body and BodySize stay unset then.
  if (code != kRcSuccess) return {Status::ResponseCode, code};
  if (tag != kStNoSessions && tag != kStSessions) return Fail(Status::BadResponse);
  *Body = Response + kHeaderSize;
  *BodySize = Size - kHeaderSize;
  return {Status::Success, 0};
}

Result Startup(const Tis& D, UINT16 Type) {
  Result r = SimpleCommand(D, kCcStartup, true, Type, 0);
  // This code means the TPM has already been started, which is what the caller wants.
  if (r.Code == Status::ResponseCode && r.ResponseCode == kRcInitialize) return {Status::Success, 0};
  return r;
}

Result Shutdown(const Tis& D, UINT16 Type) { return SimpleCommand(D, kCcShutdown, true, Type, 0); }

// The parameter 0 asks for no full test: the TPM need only test what it has not tested yet.
Result SelfTest(const Tis& D) { return SimpleCommand(D, kCcSelfTest, false, 0, 0); }

Result ParsePcrCapability(const UINT8* Body, UINT32 Size, BankSet* Active, bool* Unknown) {
  WireReader r(Body, Size);
  r.U8();  // moreData: one bank list always fits
  UINT32 capability = r.U32();
  UINT32 count = r.U32();
  if (!r.Ok() || capability != kCapPcrs) return Fail(Status::BadResponse);
  BankSet active = 0;
  bool unknown = false;
  // The count comes from the response, so the loop also stops once the reader runs out of bytes.
  for (UINT32 i = 0; i < count && r.Ok(); ++i) {
    UINT16 alg = r.U16();
    UINT8 selectSize = r.U8();
    const UINT8* select = r.Bytes(selectSize);
    if (select == nullptr) break;
    bool any = false;
    for (UINT32 b = 0; b < selectSize; ++b) any = any || select[b] != 0;
    // A bank listed with an empty selection has no PCRs and is not active. With sha1 at 00 00 00
    // and sha256 at FF FF FF, only BankBit(1) is set and *Active becomes 2.
    if (!any) continue;
    UINT32 bank = BankIndexOf(alg);
    if (bank == kBankCount) {
      // An active bank that cannot be hashed here is flagged rather than treated as an error, so
      // the caller can decide.
      unknown = true;
    } else {
      active |= BankBit(bank);
    }
  }
  if (!r.Ok()) return Fail(Status::BadResponse);
  *Active = active;
  *Unknown = unknown;
  return {Status::Success, 0};
}

Result GetActiveBanks(const Tis& D, BankSet* Active, bool* Unknown) {
  UINT8 command[kCommandBufferSize], response[kResponseBufferSize];
  WireWriter w(command, sizeof command);
  Header(w, kStNoSessions, kCcGetCapability);
  w.U32(kCapPcrs);
  w.U32(0);  // property
  w.U32(1);  // propertyCount
  const UINT8* body;
  UINT32 bodySize;
  Result r = Exchange(D, w, command, response, &body, &bodySize);
  if (!r.Ok()) return r;
  return ParsePcrCapability(body, bodySize, Active, Unknown);
}

Result PcrExtend(const Tis& D, UINT32 Pcr, const DigestSet& Digests) {
  UINT8 command[kCommandBufferSize], response[kResponseBufferSize];
  WireWriter w(command, sizeof command);
  Header(w, kStSessions, kCcPcrExtend);
  w.U32(Pcr);
  // The session belongs between the PCR handle and the parameters; the kStSessions tag announces
  // it.
  PasswordSession(w);
  UINT32 count = 0;
  // The count precedes the digests, so the banks are counted first. For sha1 and sha256 it is 2,
  // followed by (2 + 20) + (2 + 32) = 56 bytes.
  for (UINT32 b = 0; b < kBankCount; ++b) count += (Digests.Banks & BankBit(b)) ? 1 : 0;
  w.U32(count);
  for (UINT32 b = 0; b < kBankCount; ++b) {
    if ((Digests.Banks & BankBit(b)) == 0) continue;
    w.U16(kBanks[b].AlgId);
    w.Bytes(Digests.Digest[b], kBanks[b].DigestSize);
  }
  const UINT8* body;
  UINT32 bodySize;
  Result r = Exchange(D, w, command, response, &body, &bodySize);
  if (!r.Ok()) return r;
  // parameterSize (0 for this command), then the session's response.
  WireReader rr(body, bodySize);
  UINT32 parameters = rr.U32();
  rr.Bytes(parameters);
  UINT16 nonce = rr.U16();
  rr.Bytes(nonce);
  rr.U8();
  UINT16 hmac = rr.U16();
  rr.Bytes(hmac);
  // The session fields must use up the body exactly; missing or surplus bytes make it a bad
  // response, though the TPM reported success.
  if (!rr.Ok() || rr.Left() != 0) return Fail(Status::BadResponse);
  return r;
}

// Bank must be below kBankCount, and Digest must have room for that bank's digest size. Digest is
// written only after every check has passed.
Result ParsePcrRead(const UINT8* Body, UINT32 Size, UINT32 Pcr, UINT32 Bank, UINT8* Digest) {
  WireReader r(Body, Size);
  r.U32();  // pcrUpdateCounter
  UINT32 selections = r.U32();
  UINT16 alg = r.U16();
  UINT8 selectSize = r.U8();
  const UINT8* select = r.Bytes(selectSize);
  UINT32 digests = r.U32();
  UINT16 size = r.U16();
  const UINT8* value = r.Bytes(size);
  // Exactly the one PCR asked for must come back, in the bank asked for.
  if (!r.Ok() || selections != 1 || alg != kBanks[Bank].AlgId || Pcr / 8 >= selectSize ||
      (select[Pcr / 8] & (1u << (Pcr % 8))) == 0 || digests != 1 || size != kBanks[Bank].DigestSize)
    return Fail(Status::BadResponse);
  for (UINT32 i = 0; i < size; ++i) Digest[i] = value[i];
  return {Status::Success, 0};
}

Result PcrRead(const Tis& D, UINT32 Pcr, UINT32 Bank, UINT8* Digest) {
  // Refused before anything is sent: the selection below has 3 bytes, so it covers PCRs 0 to 23.
  if (Pcr >= 24 || Bank >= kBankCount) return Fail(Status::CommandTooLarge);
  UINT8 command[kCommandBufferSize], response[kResponseBufferSize];
  WireWriter w(command, sizeof command);
  Header(w, kStNoSessions, kCcPcrRead);
  w.U32(1);
  w.U16(kBanks[Bank].AlgId);
  w.U8(3);
  // One bit per PCR, lowest first: PCR 17 is bit 1 of byte 2, giving 00 00 02.
  for (UINT32 i = 0; i < 3; ++i) w.U8(i == Pcr / 8 ? (UINT8)(1u << (Pcr % 8)) : 0);
  const UINT8* body;
  UINT32 bodySize;
  Result r = Exchange(D, w, command, response, &body, &bodySize);
  if (!r.Ok()) return r;
  return ParsePcrRead(body, bodySize, Pcr, Bank, Digest);
}

}  // namespace tpm
