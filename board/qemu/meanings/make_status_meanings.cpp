// make-status-meanings OUT: writes the board's table of status-value meanings, with the names
// of EFI_STATUS values and PPIs, as the raw file the core's listener reads
// (board/qemu/lib/status_meanings_file.h). A build tool of the host; equal texts are stored once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/qemu/lib/status_meanings_file.h"
#include "board/qemu/lib/status_name_table.h"
#include "board/qemu/meanings/status_meaning_table.h"

namespace {

struct Builder {
  size_t textsAt = 0;
  std::vector<StatusMeaningRecord> records;
  std::string texts;

  // Adds a record whose text is Text (Length bytes and a zero), stored once.
  bool Add(UINT8 Type, UINT32 Value, const char* Text, size_t Length) {
    const std::string text(Text, Length);
    size_t at = texts.find(std::string(text).append(1, '\0'));
    // A match must start a text of its own: the name after a PPI's GUID is not one.
    bool own = at != std::string::npos && (at == 0 || texts[at - 1] == '\0') && Type != kStatusMeaningPpiName;
    if (!own) {
      at = texts.size();
      texts.append(text).push_back('\0');
    }
    if (textsAt + at > 0xFFFF) {
      std::fprintf(stderr, "make-status-meanings: the texts do not fit 64 KiB\n");
      return false;
    }
    const UINT8 length = Type != kStatusMeaningPpiName && Length < 256 ? (UINT8)Length : 0;
    records.push_back({Value, Type, length, (UINT16)(textsAt + at)});
    return true;
  }
};

bool Collect(Builder& B) {
  const board::MeaningTable table = board::StatusMeaningTable();
  const board::PpiNameList ppis = board::PpiNameTable();
  const size_t statuses = sizeof board::kStatusNames / sizeof board::kStatusNames[0];
  B.textsAt = sizeof(StatusMeaningsHeader) + (table.Count + statuses + ppis.Count) * sizeof(StatusMeaningRecord);
  for (UINT32 i = 0; i < table.Count; ++i) {
    const board::Meaning& m = table.Entries[i];
    if (!B.Add(m.Type, m.Value, m.Text, std::strlen(m.Text))) return false;
  }
  for (const board::StatusText& s : board::kStatusNames)
    if (!B.Add(kStatusMeaningStatusName, (UINT32)s.Value, s.Name, std::strlen(s.Name))) return false;
  for (UINT32 i = 0; i < ppis.Count; ++i) {
    std::string text(reinterpret_cast<const char*>(ppis.Entries[i].Guid), sizeof(EFI_GUID));
    text.append(ppis.Entries[i].Name);
    if (!B.Add(kStatusMeaningPpiName, ppis.Entries[i].Guid->Data1, text.data(), text.size())) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-status-meanings OUT\n");
    return 2;
  }
  Builder b;
  if (!Collect(b)) return 1;
  if (b.texts.empty()) b.texts.push_back('\0');
  const UINT32 count = board::StatusMeaningTable().Count;
  // By value, so that the listener finds a meaning by halving; equal values keep the table's
  // order, in which the first of a type wins.
  std::stable_sort(b.records.begin(), b.records.begin() + count,
                   [](const StatusMeaningRecord& x, const StatusMeaningRecord& y) { return x.Value < y.Value; });
  const StatusMeaningsHeader header = {kStatusMeaningsSignature, count, (UINT32)b.records.size() - count};
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(&header, sizeof header, 1, out) == 1 &&
            std::fwrite(b.records.data(), sizeof(StatusMeaningRecord), b.records.size(), out) == b.records.size() &&
            std::fwrite(b.texts.data(), 1, b.texts.size(), out) == b.texts.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::perror(argv[1]);
  return ok ? 0 : 1;
}
