#include "board/qemu/core/core_line.h"

#include "board/qemu/core/status_meaning.h"
#include "board/qemu/core/ui_name.h"
#include "core/debug_report.h"
#include "core/string_ops.h"

namespace board {

namespace {

// The marks of a core report's data, or none for data of another shape.
UINT32 MarksOf(const EFI_STATUS_CODE_DATA* Data, const DebugMark** Marks) {
  if (Data == nullptr || Data->Size < sizeof(CoreDebugData) - sizeof(EFI_STATUS_CODE_DATA)) return 0;
  const auto* core = reinterpret_cast<const CoreDebugData*>(Data);
  *Marks = core->Marks;
  return core->MarkCount < CORE_DEBUG_MARKS ? core->MarkCount : CORE_DEBUG_MARKS;
}

void WriteName(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, const DebugMark& Mark) {
  const char* name = nullptr;
  switch (Mark.Kind) {
    case DebugMarkKind::File:
      WriteText(Out, " (");
      if (!WriteUiName(Out, PeiServices, const_cast<EFI_PEI_FILE_HANDLE>(Mark.What))) WriteText(Out, "no name");
      WriteText(Out, ")");
      return;
    case DebugMarkKind::Ppi: name = PpiName(*static_cast<const EFI_GUID*>(Mark.What)); break;
    case DebugMarkKind::Status: name = StatusValueName(Mark.Value); break;
  }
  if (name == nullptr) return;
  WriteText(Out, " (");
  WriteText(Out, name);
  WriteText(Out, ")");
}

}  // namespace

void WriteCoreLine(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, const char* Text,
                   const EFI_STATUS_CODE_DATA* Data) {
  const UINTN length = StringFindByte(reinterpret_cast<const UINT8*>(Text), (UINTN)-1 >> 1, 0);
  const DebugMark* marks = nullptr;
  const UINT32 count = MarksOf(Data, &marks);
  UINTN at = 0;
  for (UINT32 i = 0; i < count; i++) {
    // Marks come in the order the line was written; one past the text is ignored.
    if (marks[i].End < at || marks[i].End > length) continue;
    Out(Text + at, marks[i].End - at);
    at = marks[i].End;
    WriteName(Out, PeiServices, marks[i]);
  }
  Out(Text + at, length - at);
}

}  // namespace board
