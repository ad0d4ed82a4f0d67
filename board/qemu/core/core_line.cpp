/*
 * Copies a core debug line into the console line in stretches, each ending at a mark, and puts the
 * marked item's name in parentheses behind it. The listener must have begun the line first; a null
 * return leaves it untouched, so the caller can put the plain text instead.
 */
#include "board/qemu/core/core_line.h"

#include "board/qemu/core/console_line.h"
#include "board/qemu/core/line_text.h"
#include "board/qemu/core/status_meaning.h"
#include "board/qemu/core/ui_name.h"
#include "board/qemu/core/ui_section.h"
#include "core/debug_report.h"

namespace board {

namespace {

// " (NAME)" behind a mark; nothing for a PPI or a status without a name.
char* PutName(char* At, const EFI_PEI_SERVICES** PeiServices, const DebugMark& Mark) {
  const char* name = nullptr;
  switch (Mark.Kind) {
    case DebugMarkKind::File: {
      UINT32 chars = 0;
      const UINT8* ucs2 = FindFileName(PeiServices, const_cast<EFI_PEI_FILE_HANDLE>(Mark.What), &chars);
      char* at = Put(At, " (");
      char* end = ucs2 != nullptr ? PutUcs2Name(at, ucs2, chars) : at;
      // An unchanged end means no name was found or nothing was put.
      return Put(end != at ? end : Put(at, "no name"), ")");
    }
    case DebugMarkKind::Ppi: name = PpiName(*static_cast<const EFI_GUID*>(Mark.What)); break;
    case DebugMarkKind::Status: name = StatusValueName(Mark.Value); break;
  }
  if (name == nullptr) return At;
  return Put(PutLong(Put(At, " ("), name, TextLength(name)), ")");
}

static_assert(kMaxUiNameChars + 3 <= kLineSlack, "a file's name fits the room a piece may take");

}  // namespace

char* PutCoreLine(char* At, const EFI_PEI_SERVICES** PeiServices, const EFI_STATUS_CODE_DATA* Data) {
  if (Data == nullptr || Data->Size < sizeof(CoreDebugData) - sizeof(EFI_STATUS_CODE_DATA)) return nullptr;
  const auto* core = reinterpret_cast<const CoreDebugData*>(Data);
  const char* text = core->Line.String.Ascii;
  const UINT32 length = core->Length < CORE_DEBUG_TEXT ? core->Length : CORE_DEBUG_TEXT;
  const UINT32 count = core->MarkCount < CORE_DEBUG_MARKS ? core->MarkCount : CORE_DEBUG_MARKS;
  UINT32 at = 0;
  for (UINT32 i = 0; i < count; i++) {
    // Marks come in the order the line was written; one past the text is ignored.
    const DebugMark& mark = core->Marks[i];
    // With at 12, an End of 8 would wrap the unsigned count below; an End of 12 is allowed and
    // adds a second name.
    if (mark.End < at || mark.End > length) continue;
    // Even an empty stretch goes through PutLong, which restores the slack that PutName's
    // unchecked pieces use.
    At = PutName(PutLong(At, text + at, mark.End - at), PeiServices, mark);
    at = mark.End;
  }
  // Without usable marks this puts the whole text.
  return PutLong(At, text + at, length - at);
}

}  // namespace board
