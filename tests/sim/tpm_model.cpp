/*
 * Models a TPM 2.0 behind a memory-mapped FIFO: the caller claims locality 0, writes a command
 * byte by byte, starts it and reads the response the same way. Register writes move the phase
 * through Ready, Receiving and Executed, and Status derives its bits from that phase and the two
 * buffers. Execute logs the command and hands it to Process, which rejects other commands until a
 * startup has succeeded and then picks a handler by command code. Test settings can delay,
 * withhold or alter what the caller sees.
 */
#include "tests/sim/tpm_model.h"

#include <bearssl_hash.h>

#include <cstring>

namespace sim {

namespace {

const br_hash_class* HashOf(uint16_t alg) {
  switch (alg) {
    case 0x0004: return &br_sha1_vtable;
    case 0x000B: return &br_sha256_vtable;
    case 0x000C: return &br_sha384_vtable;
    case 0x000D: return &br_sha512_vtable;
    default: return nullptr;
  }
}

size_t DigestSize(uint16_t alg) {
  switch (alg) {
    case 0x0004: return 20;
    case 0x000B: case 0x0012: return 32;
    case 0x000C: return 48;
    case 0x000D: return 64;
    default: return 0;
  }
}

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(x >> 8); v.push_back(x & 0xFF); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x >> 16); Put16(v, x & 0xFFFF); }

std::vector<uint8_t> Response(uint16_t tag, uint32_t rc, const std::vector<uint8_t>& body = {}) {
  std::vector<uint8_t> r;
  Put16(r, tag);
  // The size field counts the 10-byte header itself (tag 2, size 4, code 4), so an empty body
  // gives 10.
  Put32(r, (uint32_t)(10 + body.size()));
  Put32(r, rc);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

constexpr uint32_t kRcFailure = 0x101, kRcCommandCode = 0x143, kRcInitialize = 0x100, kRcValue = 0x84;

}  // namespace

TpmModel::TpmModel(std::vector<uint16_t> banks) : banks_(std::move(banks)) {
  // Each bank gets 24 registers, as long as its digest and zero at the start.
  for (uint16_t alg : banks_) pcrs_[alg].assign(24, std::vector<uint8_t>(DigestSize(alg), 0));
}

void TpmModel::Attach() { Machine::Get().AttachMmio(kBase, kBase + 0x4FFF, this); }

std::vector<uint8_t> TpmModel::Pcr(uint16_t alg, uint32_t index) const {
  auto it = pcrs_.find(alg);
  return it == pcrs_.end() ? std::vector<uint8_t>{} : it->second.at(index);
}

uint32_t TpmModel::Status() const {
  uint32_t sts = sts_never_valid ? 0 : 0x80;  // stsValid
  uint32_t b = burst_zero ? 0 : burst;
  switch (phase_) {
    case Phase::Idle: break;
    case Phase::Ready: sts |= 0x40 | (b << 8); break;
    case Phase::Receiving: {
      sts |= b << 8;
      // The total size sits in bytes 2 to 5, so it is unknown before six bytes have arrived. For a
      // 12-byte command, Expect stays set through byte 11 and clears with byte 12.
      bool complete = in_.size() >= 6 && in_.size() >= Be32(in_.data() + 2);
      if (!complete) sts |= 0x08;  // Expect
      break;
    }
    case Phase::Executed: {
      // offered_extra announces more bytes than the response holds; the data register returns 0
      // for these.
      size_t offered = out_.size() + offered_extra;
      if (out_at_ < offered) sts |= 0x10 | (b << 8);
      break;
    }
  }
  return sts;
}

uint32_t TpmModel::Read(uint32_t address, uint8_t width) {
  if (reads_zero) return 0;
  if (Floating()) return width == 1 ? 0xFF : 0xFFFFFFFF;
  // Each locality has a 4 KiB page: kBase + 0x1018 is register 0x18 of locality 1. Only locality 0
  // is modelled further.
  uint32_t locality = (address - kBase) >> 12, reg = (address - kBase) & 0xFFF;
  if (locality != 0) return reg == 0 ? 0x81 : 0xFFFFFFFF;
  switch (reg) {
    case 0x00: return 0x80 | 0x01 | (active_ ? 0x20 : 0);
    case 0x18:
      // With busy_polls = 3, three polls return 0x80 and the fourth shows the response. The burst
      // count starts at bit 8, so a one-byte read does not include it.
      if (phase_ == Phase::Executed && busy_left_ > 0) {
        --busy_left_;
        return 0x80;  // valid, still executing
      }
      return width == 1 ? (Status() & 0xFF) : Status();
    case 0x24: {
      if (phase_ != Phase::Executed) return 0xFF;
      uint8_t v = out_at_ < out_.size() ? out_[out_at_] : 0;
      // Advances past the end as well, so that the extra bytes offered by Status are used up in
      // the end.
      ++out_at_;
      return v;
    }
    case 0x30: return 0x00000000;  // FIFO interface
    case 0xF00: return 0x00011014;
    default: return 0;
  }
}

void TpmModel::Write(uint32_t address, uint8_t width, uint32_t value) {
  (void)width;
  if (Floating()) return;
  uint32_t locality = (address - kBase) >> 12, reg = (address - kBase) & 0xFFF;
  if (locality != 0) return;
  if (reg == 0x00) {
    if ((value & 0x02) && grant_locality) active_ = true;
    // Tested after the request bit, so a write carrying both ends with the locality released.
    if (value & 0x20) active_ = false;
    return;
  }
  if (!active_) return;
  if (reg == 0x18) {
    // Accepted in every phase, so it also abandons a half-sent command or an unread response.
    if (value & 0x40) {
      phase_ = Phase::Ready;
      in_.clear();
      out_.clear();
      out_at_ = 0;
    }
    // A start is ignored while Expect is set. Execution finishes within this write; busy_left_
    // only delays when the caller sees it.
    if ((value & 0x20) && phase_ == Phase::Receiving && !(Status() & 0x08)) Execute();
    return;
  }
  if (reg == 0x24 && (phase_ == Phase::Ready || phase_ == Phase::Receiving)) {
    phase_ = Phase::Receiving;
    in_.push_back((uint8_t)value);
  }
}

void TpmModel::Execute() {
  commands.push_back(in_.size() >= 10 ? Be32(in_.data() + 6) : 0);
  command_bytes.push_back(in_);
  out_ = Process(in_);
  // Runs after the command has taken effect, so PCR and startup changes stand even if the response
  // is altered.
  if (mutate_response) mutate_response(out_);
  out_at_ = 0;
  busy_left_ = busy_polls;
  phase_ = Phase::Executed;
}

// The new value is the hash of the old value followed by the digest, which must be as long as the
// register.
void TpmModel::ExtendPcr(uint16_t alg, uint32_t index, const uint8_t* digest) {
  const br_hash_class* h = HashOf(alg);
  auto& pcr = pcrs_[alg][index];
  br_hash_compat_context ctx;
  h->init(&ctx.vtable);
  h->update(&ctx.vtable, pcr.data(), pcr.size());
  h->update(&ctx.vtable, digest, pcr.size());
  h->out(&ctx.vtable, pcr.data());
}

std::vector<uint8_t> TpmModel::StartupCommand(const uint8_t* p, size_t left) {
  uint16_t type = left >= 2 ? Be16(p) : 0xFFFF;
  if (started) return Response(0x8001, kRcInitialize);
  // Type 1 needs a saved state, which command 0x145 sets when its argument is 1 and clears
  // otherwise.
  if (type == 1 && !state_saved) return Response(0x8001, kRcValue);
  started = true;
  startup_type = type;
  return Response(0x8001, 0);
}

std::vector<uint8_t> TpmModel::Capability() {
  // The request is not examined: the reply is the bank list, each bank with a three-byte bitmap
  // selecting all 24 registers.
  std::vector<uint8_t> body{0};
  Put32(body, 5);
  Put32(body, (uint32_t)banks_.size());
  for (uint16_t alg : banks_) {
    Put16(body, alg);
    body.push_back(3);
    body.insert(body.end(), {0xFF, 0xFF, 0xFF});
  }
  return Response(0x8001, 0, body);
}

// PCR_Extend: the handle, the authorization area, then TPML_DIGEST_VALUES.
std::vector<uint8_t> TpmModel::ExtendCommand(const uint8_t* p, size_t left) {
  if (left < 8) return Response(0x8001, kRcFailure);
  uint32_t pcr = Be32(p), auth = Be32(p + 4);
  // Only a 9-byte authorization area is accepted, so the digest count starts at byte 17 and at
  // least 21 bytes are needed.
  if (pcr >= 24 || auth != 9 || left < 8 + auth + 4) return Response(0x8001, kRcValue);
  // A forced error comes after the argument checks but before any register changes.
  if (extend_rc) return Response(0x8001, extend_rc);
  const uint8_t* d = p + 8 + auth;
  size_t dl = left - 8 - auth;
  uint32_t count = Be32(d);
  d += 4, dl -= 4;
  std::vector<uint16_t> algs;
  for (uint32_t i = 0; i < count; ++i) {
    if (dl < 2) return Response(0x8001, kRcValue);
    uint16_t alg = Be16(d);
    size_t size = DigestSize(alg);
    if (size == 0 || dl < 2 + size) return Response(0x8001, kRcValue);
    // Digests for banks this model lacks change nothing but are still logged. A SHA-256 entry
    // takes 2 + 32 = 34 bytes.
    if (pcrs_.count(alg)) ExtendPcr(alg, pcr, d + 2);
    algs.push_back(alg);
    d += 2 + size, dl -= 2 + size;
  }
  extends.push_back({pcr, algs});
  std::vector<uint8_t> body;
  Put32(body, 0);
  body.insert(body.end(), {0, 0, 1, 0, 0});
  return Response(0x8002, 0, body);
}

// PCR_Read of the first PCR selected.
std::vector<uint8_t> TpmModel::ReadCommand(const uint8_t* p, size_t left) {
  if (left < 4 + 2 + 1 + 3) return Response(0x8001, kRcValue);
  uint16_t alg = Be16(p + 4);
  if (!pcrs_.count(alg) || p[6] != 3) return Response(0x8001, kRcValue);
  // Bit n selects PCR n: PCR 10 is bit 2 of the second byte. The lowest selected one wins.
  uint32_t bits = p[7] | p[8] << 8 | p[9] << 16, index = 0;
  while (index < 24 && !(bits & (1u << index))) ++index;
  if (index == 24) return Response(0x8001, kRcValue);
  std::vector<uint8_t> body;
  // The count of extend commands serves as the update counter.
  Put32(body, (uint32_t)extends.size());
  Put32(body, 1);
  Put16(body, alg);
  body.push_back(3);
  // Reports just the register returned, not all that were requested: PCR 10 gives 0x00, 0x04,
  // 0x00.
  for (uint32_t byte = 0; byte < 3; ++byte) body.push_back(index / 8 == byte ? 1u << (index % 8) : 0);
  Put32(body, 1);
  const std::vector<uint8_t>& value = pcrs_[alg][index];
  Put16(body, (uint16_t)value.size());
  body.insert(body.end(), value.begin(), value.end());
  return Response(0x8001, 0, body);
}

std::vector<uint8_t> TpmModel::Process(const std::vector<uint8_t>& c) {
  // The match must be exact. Surplus bytes get past the Expect check, which needs only enough
  // bytes, and are rejected here.
  if (c.size() < 10 || Be32(c.data() + 2) != c.size()) return Response(0x8001, 0x1E /* TPM_RC_COMMAND_SIZE */);
  uint32_t code = Be32(c.data() + 6);
  const uint8_t* p = c.data() + 10;
  size_t left = c.size() - 10;
  if (code == 0x144) return StartupCommand(p, left);
  if (!started) return Response(0x8001, kRcInitialize);
  switch (code) {
    case 0x145: state_saved = left >= 2 && Be16(p) == 1; return Response(0x8001, 0);
    case 0x143: return Response(0x8001, 0);
    case 0x17A: return Capability();
    case 0x182: return ExtendCommand(p, left);
    case 0x17E: return ReadCommand(p, left);
    default: return Response(0x8001, kRcCommandCode);
  }
}

}  // namespace sim
