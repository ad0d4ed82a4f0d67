/*
 * Wraps each third-party codec as a one-call function, so that the benchmark can treat all of them
 * alike. The compressors build and free their state on each call, while the decoders keep theirs
 * in function-local statics, so set-up cost stays out of the repeated calls but only one decode
 * may run at a time. The decoder built with the firmware's flags is found at run time through the
 * dynamic loader.
 */
#include "bench/bench_codecs.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>

#if defined(BENCH_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace bench {

Bytes ZlibCompress9(const Bytes& in) {
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KiB window. The bound below is asked for
  // after this call because it depends on these settings.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

size_t ZlibInflate(const Bytes& coded, uint8_t* out, size_t size) {
  // One stream kept for the whole run: a reset is what a caller decoding many inputs pays.
  static z_stream z = [] {
    z_stream s{};
    inflateInit2(&s, -15);
    return s;
  }();
  inflateReset(&z);
  z.next_in = const_cast<Bytef*>(coded.data());
  z.avail_in = static_cast<uInt>(coded.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(size);
  inflate(&z, Z_FINISH);
  return z.total_out;
}

#if defined(BENCH_HAVE_LIBDEFLATE)
Bytes LibdeflateCompress12(const Bytes& in) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(12);
  Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

size_t LibdeflateInflate(const Bytes& coded, uint8_t* out, size_t size) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t written = 0;
  if (libdeflate_deflate_decompress(d, coded.data(), coded.size(), out, size, &written) != LIBDEFLATE_SUCCESS) {
    return 0;
  }
  return written;
}
#endif

DECOMPRESS_EXPAND FirmwareFlagsExpand() {
#if defined(BENCH_FW_DECODER)
  void* lib = dlopen(BENCH_FW_DECODER, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "bench: %s\n", dlerror());
    return nullptr;
  }
  // The library stays open, since the returned pointer leads into it.
  return reinterpret_cast<DECOMPRESS_EXPAND>(dlsym(lib, "BenchExpandCompressed"));
#else
  return nullptr;
#endif
}

}  // namespace bench
