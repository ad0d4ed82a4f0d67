#include "tools/fwimage/lib/measure_predict.h"

#include <openssl/evp.h>

#include <cstring>
#include <set>

#include "pi/flash_layout.h"
#include "security/crtm_version.h"
#include "security/tcg_event_log.h"
#include "tools/fwimage/lib/flash_model.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

namespace {

const EVP_MD* Digest(uint16_t alg) {
  switch (alg) {
    case 0x0004: return EVP_sha1();
    case 0x000B: return EVP_sha256();
    case 0x000C: return EVP_sha384();
    case 0x000D: return EVP_sha512();
    default: throw Error("measure: unknown bank algorithm");
  }
}

Bytes Hash(uint16_t alg, const uint8_t* data, size_t size) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  if (EVP_Digest(data, size, out.data(), &n, Digest(alg), nullptr) != 1) throw Error("measure: digest failed");
  out.resize(n);
  return out;
}

// What PEI's measuring PEIM names a volume: its extended header's name, else its base.
std::string Description(const uint8_t* volume, uint64_t length, uint64_t base) {
  uint16_t ext = 0;
  if (length >= 0x38) std::memcpy(&ext, volume + 0x34, 2);
  if (ext != 0 && ext + 20ull <= length) {
    EFI_GUID name;
    std::memcpy(&name, volume + ext, sizeof name);
    return "Fv(" + FormatGuid(name) + ")";
  }
  char text[32];
  std::snprintf(text, sizeof text, "Fv(0x%08X)", (unsigned)base);
  return text;
}

class Predictor {
 public:
  Predictor(const std::vector<uint16_t>& banks) : banks_(banks) {
    for (uint16_t b : banks_) prediction_.pcr0[b] = Bytes(Hash(b, nullptr, 0).size(), 0);
  }

  void Measure(uint32_t type, std::string description, std::optional<uint64_t> base, uint64_t length,
               const uint8_t* data, size_t size) {
    PredictedEvent e{0, type, std::move(description), base, length, {}};
    for (uint16_t b : banks_) {
      e.digests[b] = Hash(b, data, size);
      Bytes both = prediction_.pcr0[b];
      both.insert(both.end(), e.digests[b].begin(), e.digests[b].end());
      prediction_.pcr0[b] = Hash(b, both.data(), both.size());
    }
    prediction_.events.push_back(std::move(e));
  }

  // A volume as published, once per base and length; one outside the image is not measured
  // (the boot would not find it either).
  void Volume(const Bytes& image, uint64_t flashBase, uint64_t base, uint64_t length) {
    if (!seen_.insert({base, length}).second) return;
    if (base < flashBase || base - flashBase > image.size() || length > image.size() - (base - flashBase)) return;
    const uint8_t* v = image.data() + (base - flashBase);
    Measure(tcg::EV_EFI_PLATFORM_FIRMWARE_BLOB2, Description(v, length, base), base, length, v, length);
  }

  MeasurementPrediction Result() { return std::move(prediction_); }

 private:
  std::vector<uint16_t> banks_;
  MeasurementPrediction prediction_;
  std::set<std::pair<uint64_t, uint64_t>> seen_;
};

// The section data of the first firmware-volume image section, searched through opened
// encapsulations (compression, GUID-defined).
const ParsedSection* FindVolumeImage(const std::vector<ParsedSection>& sections) {
  for (const ParsedSection& s : sections) {
    if (s.type == 0x17) return &s;
    if (const ParsedSection* inner = FindVolumeImage(s.children)) return inner;
  }
  return nullptr;
}

void NestedVolume(Predictor& p, const ParsedVolume& outer) {
  for (const ParsedFile& f : outer.files) {
    if (f.type != 0x0B || !f.live) continue;  // EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE
    const ParsedSection* s = FindVolumeImage(f.sections);
    if (s == nullptr || s->body.size() < 0x38) return;
    uint64_t length = 0;
    std::memcpy(&length, s->body.data() + 0x20, 8);
    if (length > s->body.size()) return;
    p.Measure(tcg::EV_EFI_PLATFORM_FIRMWARE_BLOB2, Description(s->body.data(), length, 0), std::nullopt, length,
              s->body.data(), length);
    return;
  }
}

const ParsedVolume* VolumeAtOffset(const FlashModel& m, uint64_t offset) {
  for (const ParsedVolume& v : m.tree.volumes)
    if (v.offset == offset) return &v;
  return nullptr;
}

}  // namespace

uint16_t BankAlgorithm(const std::string& name) {
  if (name == "sha1") return 0x0004;
  if (name == "sha256") return 0x000B;
  if (name == "sha384") return 0x000C;
  if (name == "sha512") return 0x000D;
  throw Error("measure: unknown bank '" + name + "' (sha1, sha256, sha384, sha512)");
}

std::string BankName(uint16_t algorithm) {
  switch (algorithm) {
    case 0x0004: return "sha1";
    case 0x000B: return "sha256";
    case 0x000C: return "sha384";
    case 0x000D: return "sha512";
    default: return "unknown";
  }
}

MeasurementPrediction PredictMeasurements(const Bytes& image, const std::vector<uint16_t>& banks) {
  FlashModel m = ReadFlash(image);
  const ParsedVolume* boot = nullptr;
  for (const ParsedVolume& v : m.tree.volumes)
    if (v.offset + v.length == image.size()) boot = &v;
  if (boot == nullptr) throw Error("measure: no boot volume ends at the top of the image");
  Predictor p(banks);
  const auto* version = reinterpret_cast<const uint8_t*>(tcg::kCrtmVersion);
  std::string text;
  for (const char16_t* c = tcg::kCrtmVersion; *c != 0; ++c) text += (char)*c;
  p.Measure(tcg::EV_S_CRTM_VERSION, text, std::nullopt, sizeof tcg::kCrtmVersion, version, sizeof tcg::kCrtmVersion);
  p.Volume(image, m.base, m.base + boot->offset, boot->length);
  // The core's passes over the table: before memory, after memory, then for DXE.
  for (const LayoutTableEntry& e : m.table)
    if (e.flags & FV_PUBLISH_PRE_MEMORY) p.Volume(image, m.base, e.baseAddress, e.size);
  for (const LayoutTableEntry& e : m.table)
    if (e.flags & FV_PUBLISH_POST_MEMORY) p.Volume(image, m.base, e.baseAddress, e.size);
  for (const LayoutTableEntry& e : m.table) {
    if ((e.flags & FV_PUBLISH_FOR_DXE) == 0) continue;
    if ((e.flags & (FV_PUBLISH_PRE_MEMORY | FV_PUBLISH_POST_MEMORY | FV_COPY_TO_MEMORY)) == 0)
      p.Volume(image, m.base, e.baseAddress, e.size);
    if (e.flags & FV_PUBLISH_NESTED)
      if (const ParsedVolume* v = VolumeAtOffset(m, e.offset)) NestedVolume(p, *v);
  }
  return p.Result();
}

}  // namespace fwimage
