// The measurements a normal boot of a flash image makes into PCR 0, predicted from the image
// alone (the golden values an attestation server needs): the CRTM's version, the boot volume,
// then the volumes the flash layout table publishes in the order the core's passes publish
// them (before memory, after memory, for DXE with the nested volume of a PUBLISH_NESTED
// entry), each once. Digests come from the host's libcrypto.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

struct PredictedEvent {
  uint32_t pcr = 0;
  uint32_t type = 0;
  std::string description;     // "Fv(...)" or the CRTM version text
  std::optional<uint64_t> base;  // empty for a volume PEI expands into memory
  uint64_t length = 0;
  std::map<uint16_t, Bytes> digests;  // by TPM algorithm id
};

struct MeasurementPrediction {
  std::vector<PredictedEvent> events;
  std::map<uint16_t, Bytes> pcr0;  // by TPM algorithm id
};

// Banks by TPM algorithm id (0x0004 sha1, 0x000B sha256, 0x000C sha384, 0x000D sha512).
// Throws Error when the image has no boot volume at its top.
MeasurementPrediction PredictMeasurements(const Bytes& image, const std::vector<uint16_t>& banks);

// "sha256" -> 0x000B; throws Error for a name it does not know.
uint16_t BankAlgorithm(const std::string& name);
std::string BankName(uint16_t algorithm);

}  // namespace fwimage
