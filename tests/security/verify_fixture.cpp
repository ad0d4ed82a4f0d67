/*
 * Builds the signed sections and PEIM files the security tests feed to the verifier. Signing goes
 * through the real fwimage tool: the stream is written to a file, the tool signs it with a
 * development key, and the result is read back and remembered. The key hash is taken from such a
 * signed section, so it too depends on the keys and the tool. Plain sections and files are put
 * together in memory.
 */
#include "tests/security/verify_fixture.h"

#include <bearssl_hash.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <unistd.h>

#include "pi/section.h"
#include "tools/fwimage/lib/ffs.h"

namespace verifytest {

namespace {

std::string Dir() {
  static const std::string dir = [] {
    // Made once for all test processes, which ctest may run side by side.
    std::string d = VERIFY_KEYS_DIR;
    // flock makes the processes take turns at creating the keys; the static above limits it to one
    // run in each process.
    std::string command = "flock " + d + ".lock " + std::string(PEI_ROOT) + "/scripts/dev-keys " + d + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return d;
  }();
  return dir;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives empty bytes, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace

Bytes Signed(const Bytes& Stream, const std::string& Key) {
  // Keyed by content and key name, so asking again returns the same bytes without running the
  // tool.
  static std::map<std::pair<Bytes, std::string>, Bytes> made;
  auto found = made.find({Stream, Key});
  if (found != made.end()) return found->second;
  // The process id keeps tests running side by side off each other's files.
  const std::string tag = std::to_string(getpid());
  const std::string in = Dir() + "/stream-" + tag + ".bin", out = Dir() + "/signed-" + tag + ".sec";
  WriteAll(in, Stream);
  std::string command = std::string(FWIMAGE_TOOL) + " section -t signed -i " + in + " --key " + Dir() + "/" + Key +
                        ".pem -o " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Bytes section = ReadAll(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return made[{Stream, Key}] = section;
}

Bytes KeyHash(const std::string& Key) {
  Bytes section = Signed(PeimStream(), Key);
  Bytes hash(32);
  br_sha256_context context;
  br_sha256_init(&context);
  br_sha256_update(&context, section.data() + kModulusAt, RSA2048_BYTES);
  br_sha256_out(&context, hash.data());
  return hash;
}

Bytes Section(uint8_t Type, const Bytes& Body) {
  // Counts the header but not the padding: a 9-byte body gives size 13 in a 16-byte result. The
  // field has 24 bits.
  const uint32_t size = (uint32_t)(Body.size() + 4);
  Bytes s = {(uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16), Type};
  s.insert(s.end(), Body.begin(), Body.end());
  while (s.size() % 4) s.push_back(0);
  return s;
}

Bytes PeimStream(uint8_t Seed) {
  Bytes image(60, Seed);
  Bytes s = Section(EFI_SECTION_PE32, image);
  Bytes ui = Section(EFI_SECTION_USER_INTERFACE, {'P', 0, 0, 0});
  s.insert(s.end(), ui.begin(), ui.end());
  return s;
}

Bytes PeimFile(const Bytes& Stream, uint32_t NameSeed) {
  EFI_GUID name{0x5EC0000u + NameSeed, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  return fwimage::File(name, EFI_FV_FILETYPE_PEIM, Stream);
}

}  // namespace verifytest
