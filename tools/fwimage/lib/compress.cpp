#include "tools/fwimage/lib/compress.h"

#include <algorithm>

#include "tools/fwimage/lib/compress_bits.h"
#include "tools/fwimage/lib/compress_huffman.h"
#include "tools/fwimage/lib/compress_match.h"

namespace fwimage {
namespace {

constexpr size_t kBlockCodes = 16384;
constexpr unsigned kCharSet = 510;
constexpr unsigned kExtraSet = 19;
constexpr unsigned kMaxCodeLength = 16;

struct Form {
  unsigned CountBits;   // width of the position-set count field
  unsigned Positions;   // position codes in use: distances below 2^(Positions - 1)
  uint32_t Window;
  unsigned UnusedPosition;  // the lone value written for a block without matches
};

// The firmware reads a stream in the 5-bit form first. A 4-bit stream therefore starts
// with a one-literal block whose unused position set is written as count 0, value 13:
// read with a 5-bit count that is a count of 1 and the length 5, which is no prefix code,
// so the 5-bit attempt always fails at once and the 4-bit one decodes the stream.
Form FormOf(PositionBits bits) {
  if (bits == PositionBits::Four) return {4, 14, 1u << 13, 13};
  return {5, 20, 1u << 19, 0};
}

unsigned BitLength(uint32_t v) {
  unsigned n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// A Huffman set ready to write: lengths and codes, or the one symbol every code means.
struct CodeSet {
  std::vector<uint8_t> Lengths;
  std::vector<uint16_t> Codes;
  int Only = -1;

  void Put(BitWriter& w, unsigned sym) const {
    if (Only < 0) w.Put(Lengths[sym], Codes[sym]);
  }
};

CodeSet MakeSet(const std::vector<uint32_t>& freq) {
  CodeSet set;
  unsigned used = 0;
  for (unsigned s = 0; s < freq.size(); ++s) {
    if (freq[s] != 0) {
      ++used;
      set.Only = static_cast<int>(s);
    }
  }
  if (used == 0) set.Only = 0;
  if (used >= 2) {
    set.Only = -1;
    set.Lengths = HuffmanLengths(freq, kMaxCodeLength);
    set.Codes = CanonicalCodes(set.Lengths);
  }
  return set;
}

unsigned TrimmedCount(const std::vector<uint8_t>& lengths) {
  unsigned n = static_cast<unsigned>(lengths.size());
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// Extra-set and position-set lengths: 3 bits, or 7 followed by one 1 bit per length
// above 7 and a closing 0. The extra set has a 2-bit zero count after its third length.
void WriteSmallSet(BitWriter& w, const CodeSet& set, unsigned countBits, unsigned zeroRunAfter) {
  if (set.Only >= 0) {
    w.Put(countBits, 0);
    w.Put(countBits, static_cast<uint32_t>(set.Only));
    return;
  }
  unsigned n = TrimmedCount(set.Lengths);
  w.Put(countBits, n);
  for (unsigned i = 0; i < n;) {
    unsigned len = set.Lengths[i++];
    if (len < 7) {
      w.Put(3, len);
    } else {
      w.Put(3, 7);
      for (unsigned k = 7; k < len; ++k) w.Put(1, 1);
      w.Put(1, 0);
    }
    if (i == zeroRunAfter) {
      unsigned zeros = 0;
      while (zeros < 3 && i < n && set.Lengths[i] == 0) ++i, ++zeros;
      w.Put(2, zeros);
    }
  }
}

// The character-and-length lengths as extra-set codes: 0 one zero, 1 + 4 bits 3..18
// zeros, 2 + 9 bits 20..531 zeros, k + 2 the length k.
struct LengthCode {
  uint8_t Code;
  uint8_t ExtraBits;
  uint16_t Extra;
};

std::vector<LengthCode> CharLengthCodes(const std::vector<uint8_t>& lengths) {
  std::vector<LengthCode> out;
  unsigned n = TrimmedCount(lengths);
  for (unsigned i = 0; i < n;) {
    if (lengths[i] != 0) {
      out.push_back({static_cast<uint8_t>(lengths[i++] + 2), 0, 0});
      continue;
    }
    unsigned run = 0;
    while (i < n && lengths[i] == 0) ++i, ++run;
    if (run <= 2) {
      for (unsigned k = 0; k < run; ++k) out.push_back({0, 0, 0});
    } else if (run <= 18) {
      out.push_back({1, 4, static_cast<uint16_t>(run - 3)});
    } else if (run == 19) {
      out.push_back({0, 0, 0});
      out.push_back({1, 4, 15});
    } else {
      out.push_back({2, 9, static_cast<uint16_t>(run - 20)});
    }
  }
  return out;
}

void WriteCharSet(BitWriter& w, const CodeSet& chars) {
  if (chars.Only >= 0) {
    w.Put(5, 0);  // an extra set that nothing uses
    w.Put(5, 0);
    w.Put(9, 0);
    w.Put(9, static_cast<uint32_t>(chars.Only));
    return;
  }
  std::vector<LengthCode> codes = CharLengthCodes(chars.Lengths);
  std::vector<uint32_t> freq(kExtraSet, 0);
  for (const LengthCode& c : codes) freq[c.Code]++;
  CodeSet extra = MakeSet(freq);
  WriteSmallSet(w, extra, 5, 3);
  w.Put(9, TrimmedCount(chars.Lengths));
  for (const LengthCode& c : codes) {
    extra.Put(w, c.Code);
    w.Put(c.ExtraBits, c.Extra);
  }
}

void WriteBlock(BitWriter& w, const LzToken* tokens, size_t count, const Form& form) {
  std::vector<uint32_t> charFreq(kCharSet, 0), posFreq(form.Positions, 0);
  for (size_t i = 0; i < count; ++i) {
    charFreq[tokens[i].Symbol]++;
    if (tokens[i].Symbol >= 256) posFreq[BitLength(tokens[i].Distance - 1)]++;
  }
  CodeSet chars = MakeSet(charFreq), positions = MakeSet(posFreq);
  if (std::all_of(posFreq.begin(), posFreq.end(), [](uint32_t f) { return f == 0; })) {
    positions.Only = static_cast<int>(form.UnusedPosition);
  }
  w.Put(16, static_cast<uint32_t>(count));
  WriteCharSet(w, chars);
  WriteSmallSet(w, positions, form.CountBits, 0);
  for (size_t i = 0; i < count; ++i) {
    chars.Put(w, tokens[i].Symbol);
    if (tokens[i].Symbol < 256) continue;
    uint32_t d = tokens[i].Distance - 1;
    unsigned p = BitLength(d);
    positions.Put(w, p);
    if (p > 1) w.Put(p - 1, d);  // Put keeps the low p-1 bits, dropping the leading 1
  }
}

}  // namespace

Bytes Compress(const Bytes& input, PositionBits bits) {
  Form form = FormOf(bits);
  std::vector<LzToken> tokens = ParseMatches(input, form.Window);
  BitWriter w;
  size_t at = 0;
  if (bits == PositionBits::Four && !tokens.empty()) {
    WriteBlock(w, &tokens[0], 1, form);  // the first token is always a literal
    at = 1;
  }
  for (; at < tokens.size(); at += kBlockCodes) {
    WriteBlock(w, &tokens[at], std::min(kBlockCodes, tokens.size() - at), form);
  }
  Bytes coded = w.Finish();
  Bytes out(8, 0);
  PutU32(out, 0, static_cast<uint32_t>(coded.size()));
  PutU32(out, 4, static_cast<uint32_t>(input.size()));
  Append(out, coded);
  return out;
}

}  // namespace fwimage
