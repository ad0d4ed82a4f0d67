#include "security/tpm_tis.h"

#include "core/processor.h"

namespace tpm {

namespace {

UINT8 Read8(const Tis& D, UINT32 Reg) { return MmioRead8(D.Base + Reg); }
UINT32 Read32(const Tis& D, UINT32 Reg) { return MmioRead32(D.Base + Reg); }
void Write8(const Tis& D, UINT32 Reg, UINT8 V) { MmioWrite8(D.Base + Reg, V); }

// A wait that ends after Ms milliseconds on the counter or MaxPolls reads, whichever first.
// Expired is asked after each poll that found the TPM not there yet: the first such poll
// starts the clock, so a wait the TPM answers at once reads no counter and counts as no
// waiting, and what follows until the wait ends goes to the device's Waited.
class Deadline {
 public:
  Deadline(const Tis& D, UINT32 Ms) : Span_(D.Clock.TscPerMs * Ms), PollsLeft_(D.Clock.MaxPolls), Waited_(D.Waited) {}
  ~Deadline() {
    if (Started_ && Waited_ != nullptr) *Waited_ += ReadTsc() - Start_;
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool Expired() {
    if (PollsLeft_ == 0) return true;
    --PollsLeft_;
    if (!Started_) {
      Started_ = true;
      Start_ = ReadTsc();
      return false;
    }
    return ReadTsc() - Start_ > Span_;
  }

 private:
  UINT64 Start_ = 0, Span_;
  UINT32 PollsLeft_;
  UINT64* Waited_;
  bool Started_ = false;
};

// Polls an 8-bit register until (value & Mask) == Want. A register that floats high (no
// device, or one that vanished) never reads as a valid access register: 0xFF sets every bit.
// *Last receives the value the wait ended on.
bool WaitAccess(const Tis& D, UINT8 Mask, UINT8 Want, UINT32 Ms, UINT8* Last) {
  Deadline deadline(D, Ms);
  do {
    UINT8 v = Read8(D, kAccess);
    *Last = v;
    if (v != 0xFF && (v & Mask) == Want) return true;
  } while (!deadline.Expired());
  return false;
}

// The access register once it is valid; false when it floats (no TPM, at once) or never
// turns valid.
bool ValidAccess(const Tis& D, UINT8* Access) {
  UINT8 v = Read8(D, kAccess);
  *Access = v;
  if (v == 0xFF) return false;
  return (v & kAccessValid) != 0 || WaitAccess(D, kAccessValid, kAccessValid, kTimeoutAMs, Access);
}

bool WaitStatus(const Tis& D, UINT32 Mask, UINT32 Want, UINT32 Ms, UINT32* Last = nullptr) {
  Deadline deadline(D, Ms);
  do {
    UINT32 v = Read32(D, kSts);
    if (Last) *Last = v;
    if (v != 0xFFFFFFFF && (v & Mask) == Want) return true;
  } while (!deadline.Expired());
  return false;
}

UINT32 BurstOf(UINT32 Sts) { return (Sts >> 8) & 0xFFFF; }

// The bytes the FIFO takes or gives now, waiting for a non-zero count.
UINT32 WaitBurst(const Tis& D) {
  Deadline deadline(D, kTimeoutDMs);
  do {
    UINT32 v = Read32(D, kSts);
    if (v == 0xFFFFFFFF) return 0;
    UINT32 burst = BurstOf(v);
    if (burst != 0) return burst;
  } while (!deadline.Expired());
  return 0;
}

Status RequestLocality(const Tis& D) {
  UINT8 access = 0;
  if (!ValidAccess(D, &access)) return Status::NoTpm;
  if ((access & kAccessActive) != 0) return Status::Success;
  Write8(D, kAccess, kAccessRequestUse);
  if (!WaitAccess(D, kAccessValid | kAccessActive, kAccessValid | kAccessActive, kTimeoutAMs, &access))
    return Status::LocalityNotGranted;
  return Status::Success;
}

void ReleaseLocality(const Tis& D) { Write8(D, kAccess, kAccessActive); }

// The status read that ends a wait also tells how many bytes the FIFO takes or gives now;
// only when that count runs out is the status read again for a new one.
Status SendCommand(const Tis& D, const UINT8* Command, UINT32 Size) {
  Write8(D, kSts, (UINT8)kStsCommandReady);
  UINT32 sts = 0;
  if (!WaitStatus(D, kStsCommandReady, kStsCommandReady, kTimeoutBMs, &sts)) return Status::NotReady;
  UINT32 burst = BurstOf(sts), sent = 0;
  while (sent < Size) {
    if (burst == 0) burst = WaitBurst(D);
    if (burst == 0) return Status::BurstTimeout;
    for (; burst > 0 && sent < Size; --burst) Write8(D, kDataFifo, Command[sent++]);
    if (!WaitStatus(D, kStsValid, kStsValid, kTimeoutCMs, &sts)) return Status::StatusNeverValid;
    // Expect stays set while the TPM wants more of the command, and only then.
    if (((sts & kStsExpect) != 0) != (sent < Size)) return Status::ExpectMismatch;
    burst = BurstOf(sts);
  }
  Write8(D, kSts, (UINT8)kStsGo);
  return Status::Success;
}

// Reads Count bytes of the response into To; *Burst holds the bytes the FIFO is known to
// give without another status read, and is left with what remains of them.
Status ReadFifo(const Tis& D, UINT8* To, UINT32 Count, UINT32* Burst) {
  UINT32 got = 0, burst = *Burst;
  while (got < Count) {
    if (burst == 0) burst = WaitBurst(D);
    if (burst == 0) return Status::BurstTimeout;
    for (; burst > 0 && got < Count; --burst) To[got++] = Read8(D, kDataFifo);
  }
  *Burst = burst;
  return Status::Success;
}

UINT32 BigEndian32(const UINT8* p) { return (UINT32)p[0] << 24 | (UINT32)p[1] << 16 | (UINT32)p[2] << 8 | p[3]; }

constexpr UINT32 kHeaderSize = 10;

Status ReceiveResponse(const Tis& D, UINT8* Response, UINT32 Capacity, UINT32* Size) {
  const UINT32 ready = kStsValid | kStsDataAvail;
  UINT32 sts = 0;
  if (!WaitStatus(D, ready, ready, kCommandDurationMs, &sts)) return Status::ResponseTimeout;
  if (Capacity < kHeaderSize) return Status::ResponseTooLarge;
  UINT32 burst = BurstOf(sts);
  Status s = ReadFifo(D, Response, kHeaderSize, &burst);
  if (s != Status::Success) return s;
  UINT32 size = BigEndian32(Response + 2);
  if (size < kHeaderSize) return Status::ResponseMalformed;
  if (size > Capacity) return Status::ResponseTooLarge;
  s = ReadFifo(D, Response + kHeaderSize, size - kHeaderSize, &burst);
  if (s != Status::Success) return s;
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
  UINT8 access = 0;
  if (!ValidAccess(D, &access)) return Status::NoTpm;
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
