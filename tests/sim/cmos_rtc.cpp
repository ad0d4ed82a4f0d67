/*
 * Models the clock chip as one 256-byte array reached through two index/data port pairs. A write
 * to an index port latches a register number that later data accesses use, so the index must be
 * written first. Each port access also advances the machine's time-stamp counter unless it is
 * stopped, so polling loops with a time limit see time pass.
 */
#include "tests/sim/cmos_rtc.h"

namespace sim {

namespace {

constexpr uint8_t kRegA = 0x0A, kRegB = 0x0B, kRegD = 0x0D;
constexpr uint8_t kUpdateInProgress = 0x80;

// Packs two decimal digits into nibbles, so 59 becomes 0x59. The value must lie in 0 to 99, hence
// the split of the year into two registers.
uint8_t Bcd(int v) { return (uint8_t)((v / 10) << 4 | v % 10); }

}  // namespace

CmosRtc::CmosRtc() {
  ram[kRegA] = 0x26;  // 32.768 kHz time base, 1024 Hz rate
  ram[kRegB] = 0x02;  // 24-hour, BCD
  ram[kRegD] = 0x80;
}

void CmosRtc::AttachTo(Machine& m, bool upper_bank) { m.Attach(0x70, upper_bank ? 0x73 : 0x71, this); }

void CmosRtc::SetTime(int year, int month, int day, int hour, int minute, int second) {
  ram[0x32] = Bcd(year / 100);
  ram[0x09] = Bcd(year % 100);
  ram[0x08] = Bcd(month);
  ram[0x07] = Bcd(day);
  ram[0x04] = Bcd(hour);
  ram[0x02] = Bcd(minute);
  ram[0x00] = Bcd(second);
}

void CmosRtc::SetBattery(bool good) { ram[kRegD] = good ? 0x80 : 0x00; }

uint8_t CmosRtc::ReadRegister(uint8_t index) {
  if (index != kRegA) return ram[index];
  ++register_a_reads;
  // Sampled before the count drops: uip_reads = 2 gives two busy reads, and the third reads clear
  // unless uip_stuck is set.
  bool busy = uip_stuck || uip_reads > 0;
  if (uip_reads > 0) --uip_reads;
  return (uint8_t)((ram[kRegA] & ~kUpdateInProgress) | (busy ? kUpdateInProgress : 0));
}

uint32_t CmosRtc::Read(uint16_t port, uint8_t) {
  if (!Machine::Get().tsc_stopped) Machine::Get().tsc += kTicksPerAccess;
  switch (port) {
    case 0x71: return ReadRegister(lower_index_);
    case 0x73: return ram[upper_index_];
    default: return 0xFF;  // the index ports are write-only
  }
}

void CmosRtc::Write(uint16_t port, uint8_t, uint32_t value) {
  if (!Machine::Get().tsc_stopped) Machine::Get().tsc += kTicksPerAccess;
  uint8_t v = (uint8_t)value;
  switch (port) {
    case 0x70:
      lower_index_ = v & 0x7F;
      nmi_masked = (v & 0x80) != 0;
      break;
    case 0x72: upper_index_ = v | 0x80; break;
    case 0x71:
      if (lower_index_ == kRegD) break;  // read-only
      if (lower_index_ == kRegA) v = (uint8_t)((v & ~kUpdateInProgress) | (ram[kRegA] & kUpdateInProgress));
      ram[lower_index_] = v;
      break;
    case 0x73: ram[upper_index_] = v; break;
  }
}

}  // namespace sim
