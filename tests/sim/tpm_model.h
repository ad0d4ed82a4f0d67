// A TPM 2.0 behind the FIFO interface at 0xFED40000, for host tests: the TIS register state
// machine of locality 0 and a small command processor (Startup, Shutdown, SelfTest,
// GetCapability(PCRS), PCR_Extend, PCR_Read) that really extends its PCRs with BearSSL's
// hashes. Its faults are switches a test turns on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tests/sim/machine.h"

namespace sim {

class TpmModel : public MmioDevice {
 public:
  static constexpr uint32_t kBase = 0xFED40000;

  // Active banks by TPM algorithm id (sha1 4, sha256 11, sha384 12, sha512 13, sm3 0x12).
  explicit TpmModel(std::vector<uint16_t> banks = {0x000B});
  // Attaches itself to the machine's MMIO at kBase (all five localities).
  void Attach();

  uint32_t Read(uint32_t address, uint8_t width) override;
  void Write(uint32_t address, uint8_t width, uint32_t value) override;

  // The PCR's value in the bank of algorithm Alg (empty when the bank is not active).
  std::vector<uint8_t> Pcr(uint16_t alg, uint32_t index) const;

  // Faults.
  bool grant_locality = true;     // false: requestUse is never granted
  bool burst_zero = false;        // burstCount reads 0 for ever
  bool sts_never_valid = false;   // stsValid never set (the other status bits as usual)
  int vanish_after = -1;          // after this many commands every register floats (reads all ones)
  bool reads_zero = false;        // no device: every register reads 0, as unassigned MMIO on q35
  uint32_t extend_rc = 0;         // a response code for PCR_Extend
  uint32_t burst = 32;            // the burst count it offers
  // Changes a response before it goes out (its size field included).
  std::function<void(std::vector<uint8_t>&)> mutate_response;
  // Bytes of the response the FIFO offers (default: exactly the response).
  int offered_extra = 0;
  // Status reads after a command's Go that find it still working (no dataAvail yet).
  int busy_polls = 0;

  // What happened.
  std::vector<uint32_t> commands;  // command codes in order
  std::vector<std::vector<uint8_t>> command_bytes;  // each command as it arrived
  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> extends;  // PCR and the algorithms extended
  bool started = false;
  uint16_t startup_type = 0xFFFF;
  bool state_saved = false;  // Shutdown(STATE) seen, so a Startup(STATE) succeeds

 private:
  enum class Phase { Idle, Ready, Receiving, Executed };
  bool Floating() const { return vanish_after >= 0 && (int)commands.size() >= vanish_after; }
  uint32_t Status() const;
  void Execute();
  std::vector<uint8_t> Process(const std::vector<uint8_t>& cmd);
  std::vector<uint8_t> StartupCommand(const uint8_t* p, size_t left);
  std::vector<uint8_t> Capability();
  std::vector<uint8_t> ExtendCommand(const uint8_t* p, size_t left);
  std::vector<uint8_t> ReadCommand(const uint8_t* p, size_t left);
  void ExtendPcr(uint16_t alg, uint32_t index, const uint8_t* digest);

  std::vector<uint16_t> banks_;
  std::map<uint16_t, std::vector<std::vector<uint8_t>>> pcrs_;  // alg -> 24 PCRs
  bool active_ = false;
  Phase phase_ = Phase::Idle;
  std::vector<uint8_t> in_, out_;
  size_t out_at_ = 0;
  int busy_left_ = 0;
};

}  // namespace sim
