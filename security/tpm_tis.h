// The TPM's FIFO interface (TIS) at locality 0: presence, then one command out and its
// response back. Registers are reached only through the processor seam's MMIO accessors, so
// host tests run this against a simulated TPM. Every wait is bounded twice: by the
// interface's timeout on the time-stamp counter and by a count of polls, so neither a
// stopped counter nor a TPM that never answers can hold the boot. The time a wait spends on
// a TPM that is not yet there (from its first poll that finds it busy to the wait's end) is
// the device's, not the firmware's work: a transport can add it up for the boot's figures.
#pragma once

#include "pi/base.h"
#include "security/tpm_status.h"

namespace tpm {

constexpr UINTN kTisBase = 0xFED40000;

// Register offsets within a locality's 4 KiB.
constexpr UINT32 kAccess = 0x00, kIntEnable = 0x08, kIntfCapability = 0x14, kSts = 0x18, kDataFifo = 0x24,
                 kInterfaceId = 0x30, kDidVid = 0xF00, kRid = 0xF04;
// TPM_ACCESS bits.
constexpr UINT8 kAccessValid = 0x80, kAccessActive = 0x20, kAccessPending = 0x04, kAccessRequestUse = 0x02;
// TPM_STS bits; burstCount is bits 8-23.
constexpr UINT32 kStsValid = 0x80, kStsCommandReady = 0x40, kStsGo = 0x20, kStsDataAvail = 0x10,
                 kStsExpect = 0x08;

// The interface's timeouts in milliseconds, and the bound a command's execution gets.
constexpr UINT32 kTimeoutAMs = 750, kTimeoutBMs = 2000, kTimeoutCMs = 200, kTimeoutDMs = 30;
constexpr UINT32 kCommandDurationMs = 3000;

struct TisClock {
  UINT64 TscPerMs;  // time-stamp counts in a millisecond (the board knows its counter)
  UINT32 MaxPolls;  // register reads any one wait may take
};

struct Tis {
  UINTN Base;  // locality 0's registers
  TisClock Clock;
  UINT64* Waited = nullptr;  // adds up the time-stamp counts spent waiting on the TPM (null: not kept)
};

// What the board's TPM answered on the first look: registers valid, an interface type this
// transport speaks (FIFO), and a vendor id.
//   Success, NoTpm (the registers float or never turn valid), UnsupportedInterface
Status TisDetect(const Tis& Device, UINT32* DidVid, UINT32* InterfaceId);

// Sends Command and reads the response into Response. The response's size field is checked
// against ResponseCapacity before any byte past the header is read; *ResponseSize receives
// the bytes read (the response's own size). Locality 0 is requested before and released after.
//   Success, NoTpm, LocalityNotGranted, NotReady, BurstTimeout, StatusNeverValid,
//   ExpectMismatch, ResponseTimeout, ResponseTooLarge, ResponseMalformed
Status TisCommand(const Tis& Device, const UINT8* Command, UINT32 CommandSize, UINT8* Response,
                  UINT32 ResponseCapacity, UINT32* ResponseSize);

}  // namespace tpm
