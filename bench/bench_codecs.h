// The decoders and encoders the benchmark compares: ours (linked, and a second build of
// the same sources with the firmware's compiler flags loaded from a shared object), zlib
// (raw deflate, so that neither side checks a checksum) and libdeflate where it is built.
#pragma once

#include <cstdint>
#include <string>

#include "image/decompress.h"
#include "tools/fwimage/lib/bytes.h"

namespace bench {

using fwimage::Bytes;

Bytes ZlibCompress9(const Bytes& in);
// Inflates into out (at least size bytes); returns the bytes written.
size_t ZlibInflate(const Bytes& coded, uint8_t* out, size_t size);

#if defined(BENCH_HAVE_LIBDEFLATE)
Bytes LibdeflateCompress12(const Bytes& in);
size_t LibdeflateInflate(const Bytes& coded, uint8_t* out, size_t size);
#endif

// ExpandCompressed built with the firmware's flags, or null (with a message on stderr)
// when the shared object is missing.
DECOMPRESS_EXPAND FirmwareFlagsExpand();

}  // namespace bench
