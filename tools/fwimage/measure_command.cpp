// fwimage measure: the PCR 0 events of a normal boot and the final PCR 0 of each bank.
#include <cstdio>
#include <sstream>

#include "security/tcg_event_log.h"
#include "tools/fwimage/commands.h"
#include "tools/fwimage/lib/measure_predict.h"

namespace fwimage::cli {

namespace {

// The buffer holds two digits and the terminating NUL; %02x keeps the leading zero, so byte 0x0a
// gives "0a".
std::string Hex(const Bytes& b) {
  std::string s;
  char two[3];
  for (uint8_t c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    s += two;
  }
  return s;
}

// Every type except EV_S_CRTM_VERSION gets the blob name, so a further event type needs its own
// case here.
const char* TypeName(uint32_t type) {
  return type == tcg::EV_S_CRTM_VERSION ? "EV_S_CRTM_VERSION" : "EV_EFI_PLATFORM_FIRMWARE_BLOB2";
}

// Names keep their order and are not trimmed. "sha1,,sha256" passes an empty name to
// BankAlgorithm, while a trailing comma adds none.
std::vector<uint16_t> Banks(const std::string& list) {
  std::vector<uint16_t> banks;
  std::stringstream in(list.empty() ? "sha1,sha256,sha384,sha512" : list);
  for (std::string name; std::getline(in, name, ',');) banks.push_back(BankAlgorithm(name));
  return banks;
}

}  // namespace

int Measure(const Options& o) {
  MeasurementPrediction p = PredictMeasurements(ReadFile(o.input), Banks(o.banks));
  unsigned n = 1;  // record 0 is the log's Spec ID header
  for (const PredictedEvent& e : p.events) {
    std::printf("event %u PCR %u %s %s", n++, e.pcr, TypeName(e.type), e.description.c_str());
    // A version event prints no location. For the others, an event without a base shows "memory"
    // and its length in place of an address.
    if (e.type != tcg::EV_S_CRTM_VERSION) {
      if (e.base) {
        std::printf(" 0x%08llX+0x%08llX", (unsigned long long)*e.base, (unsigned long long)e.length);
      } else {
        std::printf(" memory+0x%08llX", (unsigned long long)e.length);
      }
    }
    for (const auto& [alg, digest] : e.digests) std::printf(" %s %s", BankName(alg).c_str(), Hex(digest).c_str());
    std::printf("\n");
  }
  for (const auto& [alg, value] : p.pcr0) std::printf("PCR 0 %s %s\n", BankName(alg).c_str(), Hex(value).c_str());
  return 0;
}

}  // namespace fwimage::cli
