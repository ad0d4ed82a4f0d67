/*
 * Finds a status value's name by a linear scan of kStatusNames and writes number and name
 * piecewise through the caller's writer.
 */
#include "board/qemu/core/status_names.h"

#include "board/qemu/lib/status_name_table.h"

namespace board {

const char* EfiStatusName(EFI_STATUS Status) {
  for (const StatusText& s : kStatusNames)
    if (s.Value == Status) return s.Name;
  return nullptr;
}

void WriteStatus(TextWriter Out, EFI_STATUS Status) {
  WriteText(Out, "0x");
  WriteHex(Out, Status, 8);
  const char* name = EfiStatusName(Status);
  // The number is already out, so stopping here leaves complete text.
  if (name == nullptr) return;
  WriteText(Out, " (");
  WriteText(Out, name);
  WriteText(Out, ")");
}

}  // namespace board
