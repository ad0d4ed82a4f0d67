// make-status-meanings OUT: writes the board's table of status-value meanings as the raw file
// the core's listener reads (board/qemu/lib/status_meanings_file.h). A build tool of the
// host; equal texts are stored once.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/qemu/lib/status_meanings_file.h"
#include "board/qemu/meanings/status_meaning_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-status-meanings OUT\n");
    return 2;
  }
  const board::MeaningTable table = board::StatusMeaningTable();
  const size_t textsAt = sizeof(StatusMeaningsHeader) + table.Count * sizeof(StatusMeaningRecord);
  std::vector<StatusMeaningRecord> records;
  std::string texts;
  for (UINT32 i = 0; i < table.Count; ++i) {
    const board::Meaning& m = table.Entries[i];
    std::string text(m.Text);
    size_t at = 0;
    for (; at < texts.size(); at += std::strlen(texts.c_str() + at) + 1)
      if (texts.compare(at, text.size() + 1, text.c_str(), text.size() + 1) == 0) break;
    if (at >= texts.size()) {
      at = texts.size();
      texts.append(text).push_back('\0');
    }
    if (textsAt + at > 0xFFFF) {
      std::fprintf(stderr, "make-status-meanings: the texts do not fit 64 KiB\n");
      return 1;
    }
    records.push_back({m.Value, m.Type, 0, (UINT16)(textsAt + at)});
  }
  if (texts.empty()) texts.push_back('\0');
  const StatusMeaningsHeader header = {kStatusMeaningsSignature, table.Count};
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(&header, sizeof header, 1, out) == 1 &&
            std::fwrite(records.data(), sizeof(StatusMeaningRecord), records.size(), out) == records.size() &&
            std::fwrite(texts.data(), 1, texts.size(), out) == texts.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::perror(argv[1]);
  return ok ? 0 : 1;
}
