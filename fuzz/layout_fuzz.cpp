// libFuzzer harness: fwimage's layout parser and flash builder on arbitrary TOML text. Any
// text must end in a flash image or in fwimage::Error, never in a crash, an access outside a
// buffer, undefined behaviour (inside the TOML library too) or another exception. The files
// layouts name (${FW}/*.efi, ${SAMPLE_PE}, ${SEC}, relative paths) exist in a scratch
// directory made at start-up: small relocatable images and a raw blob.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/layout.h"

namespace {

fwimage::LayoutOptions options;
std::filesystem::path scratch;

void MakeFiles() {
  auto dir = scratch = std::filesystem::temp_directory_path() / ("layout_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::atexit([] { std::filesystem::remove_all(scratch); });
  fwimage::Bytes pe = testpe::Make();
  // Every image the board's layouts and the scenarios' snippets name, so that their seeds build.
  for (const char* name : {"PeiCore", "MemoryInit", "Reset", "ImageLog", "Stall", "PostMemoryCheck", "BoardPlatform",
                           "RecoveryModule", "DxeStandIn", "DepexWaiter", "ProbeProvider", "Fault", "ResetProbe",
                           "StallProbe", "BeepProbe", "PatternProbe", "VariableProbe", "CmosProbe", "CmosResetProbe",
                           "LpcProbe", "PlatformProbe", "S3Probe", "S3ResumeProbe", "SecurityVerify", "sample_peim"})
    fwimage::WriteFile((dir / (std::string(name) + ".efi")).string(), pe);
  fwimage::WriteFile((dir / "sec.bin").string(), fwimage::Bytes(16, 0x90));
  for (const char* policy : {"policy-enforce", "policy-log-only"})
    fwimage::WriteFile((dir / policy).string(), fwimage::Bytes{'e', '\n'});
  // The board's layouts sign with ${KEYS}/signing.pem and trust ${KEYS}/signing.pub.pem.
  const std::string keys = "'" + std::string(PEI_ROOT) + "/scripts/dev-keys' '" + dir.string() + "' >/dev/null";
  if (std::system(keys.c_str()) != 0) std::abort();
  fwimage::WriteFile((dir / "reset_vector.bin").string(), fwimage::Bytes(16, 0x90));
  options.baseDir = dir.string();
  options.defines = {{"FW", dir.string()}, {"SEC", (dir / "sec.bin").string()},
                     {"SAMPLE_PE", (dir / "sample_peim.efi").string()}, {"IMAGES", dir.string()},
                     {"KEYS", dir.string()}};
  options.maxSize = 16u << 20;  // the board's flash; larger layouts are refused, not built
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeFiles();
  return 0;
}

namespace {

// Compressing a 15 MiB volume takes seconds under the checkers: correct, but a few of them
// in one layout would pass the time limit. Layouts that compress more than twice are passed
// over.
bool CompressesOften(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("compress"); at != std::string::npos; at = text.find("compress", at + 1))
    n += text.compare(at, 11, "compression") != 0;
  return n > 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (CompressesOften(text)) return 0;
  try {
    fwimage::BuildFlashFromText(text, options);
  } catch (const fwimage::Error&) {
  }
  return 0;
}
