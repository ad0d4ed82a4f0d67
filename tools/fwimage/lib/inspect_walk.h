// What the parts of the inspect parser hand each other while they descend into a tree: where
// problems go, how deep the walk is, whether it is inside expanded data, and how many bytes
// expansion may still allocate (a crafted image must not exhaust memory).
#pragma once

#include <string>
#include <vector>

#include "tools/fwimage/lib/inspect.h"

namespace fwimage::inspect_walk {

constexpr int kMaxDepth = 16;  // encapsulations opened inside one another

struct Walk {
  std::vector<Problem>* problems = nullptr;  // null: problems are dropped
  size_t* expandBudget = nullptr;
  int depth = 0;
  bool decoded = false;

  void Report(size_t at, const std::string& message) const {
    if (problems) problems->push_back({at, message});
  }
  Walk Deeper() const {
    Walk w = *this;
    w.depth++;
    return w;
  }
};

// Parses the volume whose header is at `off` and whose bytes end at or before `limit`.
void ParseVolumeIn(const Bytes& b, size_t off, size_t limit, const Walk& w, std::vector<ParsedVolume>& out);
// A signed section (pi/cert_block.h): notes the key's hash and whether the signature
// verifies; a bad one, or no room for the cert block, is damage. False when the section
// cannot be opened.
bool CheckSignedSection(const Bytes& b, size_t at, size_t dataOffset, ParsedSection& s, const Walk& w);
std::vector<ParsedSection> ParseStream(const Bytes& b, size_t start, size_t length, const Walk& w);
// Expands a type-1 compression section and parses the sections inside it into s.children.
void OpenStandardCompression(size_t at, ParsedSection& s, const Walk& w);

}  // namespace fwimage::inspect_walk
