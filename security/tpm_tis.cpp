#include "security/tpm_tis.h"

#include "core/processor.h"

namespace tpm {

namespace {

UINT8 Read8(const Tis& D, UINT32 Reg) { return MmioRead8(D.Base + Reg); }
UINT32 Read32(const Tis& D, UINT32 Reg) { return MmioRead32(D.Base + Reg); }
void Write8(const Tis& D, UINT32 Reg, UINT8 V) { MmioWrite8(D.Base + Reg, V); }

// A wait that ends after Ms milliseconds on the counter or MaxPolls reads, whichever first.
class Deadline {
 public:
  Deadline(const TisClock& Clock, UINT32 Ms)
      : Start_(ReadTsc()), Span_(Clock.TscPerMs * Ms), PollsLeft_(Clock.MaxPolls) {}
  bool Expired() {
    if (PollsLeft_ == 0) return true;
    --PollsLeft_;
    return ReadTsc() - Start_ > Span_;
  }

 private:
  UINT64 Start_, Span_;
  UINT32 PollsLeft_;
};

// Polls an 8-bit register until (value & Mask) == Want. A register that floats high (no
// device, or one that vanished) never reads as a valid access register: 0xFF sets every bit.
bool WaitAccess(const Tis& D, UINT8 Mask, UINT8 Want, UINT32 Ms) {
  Deadline deadline(D.Clock, Ms);
  do {
    UINT8 v = Read8(D, kAccess);
    if (v != 0xFF && (v & Mask) == Want) return true;
  } while (!deadline.Expired());
  return false;
}

bool WaitStatus(const Tis& D, UINT32 Mask, UINT32 Want, UINT32 Ms, UINT32* Last = nullptr) {
  Deadline deadline(D.Clock, Ms);
  do {
    UINT32 v = Read32(D, kSts);
    if (Last) *Last = v;
    if (v != 0xFFFFFFFF && (v & Mask) == Want) return true;
  } while (!deadline.Expired());
  return false;
}

// The bytes the FIFO takes or gives now, waiting for a non-zero count.
UINT32 WaitBurst(const Tis& D) {
  Deadline deadline(D.Clock, kTimeoutDMs);
  do {
    UINT32 v = Read32(D, kSts);
    if (v == 0xFFFFFFFF) return 0;
    UINT32 burst = (v >> 8) & 0xFFFF;
    if (burst != 0) return burst;
  } while (!deadline.Expired());
  return 0;
}

Status RequestLocality(const Tis& D) {
  UINT8 access = Read8(D, kAccess);
  if (access == 0xFF) return Status::NoTpm;
  if (!WaitAccess(D, kAccessValid, kAccessValid, kTimeoutAMs)) return Status::NoTpm;
  if ((Read8(D, kAccess) & kAccessActive) != 0) return Status::Success;
  Write8(D, kAccess, kAccessRequestUse);
  if (!WaitAccess(D, kAccessValid | kAccessActive, kAccessValid | kAccessActive, kTimeoutAMs))
    return Status::LocalityNotGranted;
  return Status::Success;
}

void ReleaseLocality(const Tis& D) { Write8(D, kAccess, kAccessActive); }

Status SendCommand(const Tis& D, const UINT8* Command, UINT32 Size) {
  Write8(D, kSts, (UINT8)kStsCommandReady);
  if (!WaitStatus(D, kStsCommandReady, kStsCommandReady, kTimeoutBMs)) return Status::NotReady;
  UINT32 sent = 0;
  while (sent < Size) {
    UINT32 burst = WaitBurst(D);
    if (burst == 0) return Status::BurstTimeout;
    for (; burst > 0 && sent < Size; --burst) Write8(D, kDataFifo, Command[sent++]);
    UINT32 sts = 0;
    if (!WaitStatus(D, kStsValid, kStsValid, kTimeoutCMs, &sts)) return Status::StatusNeverValid;
    // Expect stays set while the TPM wants more of the command, and only then.
    if (((sts & kStsExpect) != 0) != (sent < Size)) return Status::ExpectMismatch;
  }
  Write8(D, kSts, (UINT8)kStsGo);
  return Status::Success;
}

// Reads Count bytes of the response into To, burst by burst.
Status ReadFifo(const Tis& D, UINT8* To, UINT32 Count) {
  UINT32 got = 0;
  while (got < Count) {
    UINT32 burst = WaitBurst(D);
    if (burst == 0) return Status::BurstTimeout;
    for (; burst > 0 && got < Count; --burst) To[got++] = Read8(D, kDataFifo);
  }
  return Status::Success;
}

UINT32 BigEndian32(const UINT8* p) { return (UINT32)p[0] << 24 | (UINT32)p[1] << 16 | (UINT32)p[2] << 8 | p[3]; }

constexpr UINT32 kHeaderSize = 10;

Status ReceiveResponse(const Tis& D, UINT8* Response, UINT32 Capacity, UINT32* Size) {
  const UINT32 ready = kStsValid | kStsDataAvail;
  if (!WaitStatus(D, ready, ready, kCommandDurationMs)) return Status::ResponseTimeout;
  if (Capacity < kHeaderSize) return Status::ResponseTooLarge;
  Status s = ReadFifo(D, Response, kHeaderSize);
  if (s != Status::Success) return s;
  UINT32 size = BigEndian32(Response + 2);
  if (size < kHeaderSize) return Status::ResponseMalformed;
  if (size > Capacity) return Status::ResponseTooLarge;
  s = ReadFifo(D, Response + kHeaderSize, size - kHeaderSize);
  if (s != Status::Success) return s;
  UINT32 sts = 0;
  if (!WaitStatus(D, kStsValid, kStsValid, kTimeoutCMs, &sts)) return Status::StatusNeverValid;
  if ((sts & kStsDataAvail) != 0) return Status::ResponseMalformed;  // more than it announced
  *Size = size;
  return Status::Success;
}

}  // namespace

Status TisDetect(const Tis& D, UINT32* DidVid, UINT32* InterfaceId) {
  // Where no device decodes the address, reads give all ones or (QEMU's q35) all zeros; a
  // TPM's vendor id is neither, and is there at once, so absence costs no timeout.
  UINT32 didVid = Read32(D, kDidVid);
  if (DidVid) *DidVid = didVid;
  if (didVid == 0 || didVid == 0xFFFFFFFF) return Status::NoTpm;
  if (Read8(D, kAccess) == 0xFF) return Status::NoTpm;
  if (!WaitAccess(D, kAccessValid, kAccessValid, kTimeoutAMs)) return Status::NoTpm;
  UINT32 id = Read32(D, kInterfaceId);
  if (InterfaceId) *InterfaceId = id;
  // Type 0 is the FIFO interface; 0xF the older TIS register set, which has no id register.
  UINT32 type = id & 0xF;
  if (type != 0x0 && type != 0xF) return Status::UnsupportedInterface;
  return Status::Success;
}

Status TisCommand(const Tis& D, const UINT8* Command, UINT32 CommandSize, UINT8* Response,
                  UINT32 ResponseCapacity, UINT32* ResponseSize) {
  *ResponseSize = 0;
  Status s = RequestLocality(D);
  if (s != Status::Success) return s;
  s = SendCommand(D, Command, CommandSize);
  if (s == Status::Success) s = ReceiveResponse(D, Response, ResponseCapacity, ResponseSize);
  // Back to idle (this also aborts a command that failed half-way), then let go.
  Write8(D, kSts, (UINT8)kStsCommandReady);
  ReleaseLocality(D);
  return s;
}

}  // namespace tpm
