// The host's side of the hashing figure of `make bench`: SHA-256 through OpenSSL's libcrypto
// over 1 MiB, in time-stamp counts (cycles) per byte; the guest's figure (BearSSL in the
// firmware build, instructions per byte under -icount) comes from scripts/hash-bench.
#include <openssl/evp.h>
#include <x86intrin.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main() {
  std::vector<unsigned char> data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i * 131 + 7);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  const int rounds = 64;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);  // warm up
  auto t0 = std::chrono::steady_clock::now();
  unsigned long long c0 = __rdtsc();
  for (int r = 0; r < rounds; ++r) EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned long long c1 = __rdtsc();
  auto t1 = std::chrono::steady_clock::now();
  const double bytes = (double)data.size() * rounds;
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  std::printf("sha256 host (OpenSSL libcrypto): %.2f TSC counts/byte, %.2f ns/byte, %.0f MB/s\n", (c1 - c0) / bytes,
              ns / bytes, bytes / ns * 1e3);
  return 0;
}
