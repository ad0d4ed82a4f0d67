// The TPM's answers and the event log are outside input: the response parsers (header,
// GetCapability(PCRS), PCR_Read), the FIFO transport with the input as the response the
// simulated TPM gives, and the event-log walker over a log of records. The first byte picks
// the target.
#include <cstdint>
#include <cstring>
#include <vector>

#include "security/event_log_walk.h"
#include "security/tpm2_commands.h"
#include "tests/sim/tpm_model.h"

namespace {

void Responses(const uint8_t* data, size_t size) {
  const UINT8* body = nullptr;
  UINT32 bodySize = 0;
  tpm::Result r = tpm::CheckResponse(data, (UINT32)size, &body, &bodySize);
  tpm::BankSet banks = 0;
  bool unknown = false;
  UINT8 digest[tpm::kMaxDigestSize];
  if (r.Ok()) {
    tpm::ParsePcrCapability(body, bodySize, &banks, &unknown);
    for (UINT32 bank = 0; bank < tpm::kBankCount; ++bank) tpm::ParsePcrRead(body, bodySize, 3, bank, digest);
  }
  tpm::ParsePcrCapability(data, (UINT32)size, &banks, &unknown);
}

void Transport(const uint8_t* data, size_t size) {
  sim::Machine::Get().Reset();
  sim::TpmModel model({0x000B});
  model.mutate_response = [&](std::vector<uint8_t>& response) { response.assign(data, data + size); };
  model.Attach();
  model.started = true;
  tpm::Tis device{tpm::kTisBase, {4, 2000}};
  UINT8 digest[tpm::kMaxDigestSize];
  tpm::PcrRead(device, 0, 1, digest);
}

void Log(const uint8_t* data, size_t size) {
  tcg::SpecIdInfo info{};
  UINT32 used = 0;
  if (!tcg::ParseSpecIdRecord(data, (UINT32)size, &info, &used)) return;
  size_t at = used;
  while (at < size) {
    tcg::Event2View e;
    if (!tcg::ParseEvent2Record(data + at, (UINT32)(size - at), info, &e)) return;
    // Touch every byte the view points at, a known algorithm's digest at its own size as the
    // DXE side's replay reads it: each must lie in the input.
    volatile UINT8 sink = 0;
    for (UINT32 d = 0; d < e.DigestCount; ++d) {
      const UINT32 bank = tpm::BankIndexOf(e.AlgorithmId[d]);
      const UINT32 n = bank < tpm::kBankCount ? tpm::kBanks[bank].DigestSize : tcg::LogDigestSize(info, e.AlgorithmId[d]);
      for (UINT32 i = 0; i < n; ++i) sink = sink + e.Digest[d][i];
    }
    for (UINT32 i = 0; i < e.EventSize; ++i) sink = sink + e.Event[i];
    at += e.RecordSize;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0: Responses(data + 1, size - 1); break;
    case 1: Transport(data + 1, size - 1); break;
    default: Log(data + 1, size - 1); break;
  }
  return 0;
}
