// The core's debug reports: one line of text, carried as the string data of an
// EFI_DEBUG_CODE report through ReportStatusCode. A board prints them where it likes; one
// without a console pays only for the report.
#pragma once

#include "core/text_line.h"
#include "pi/guid.h"
#include "pi/services.h"
#include "pi/status_code_string.h"

#define SC_CORE_DEBUG (EFI_SOFTWARE_PEI_CORE | EFI_DC_UNSPECIFIED)

// What a part of a line stands for, so that a board can print a name beside the number: a
// file (its handle), a PPI (its GUID) or an EFI_STATUS. End is where the part ends in the text.
enum class DebugMarkKind : UINT8 { File, Ppi, Status };
struct DebugMark {
  UINT8 End;
  DebugMarkKind Kind;
  const VOID* What;  // the file handle or the PPI's GUID
  UINT32 Value;      // the status
};
#define CORE_DEBUG_MARKS 3u

// The data of the core's debug reports: the line as string data, its length (the text's
// terminating zero not counted, so a board need not scan for it), then its marks. A core
// line is one line: its text holds no newline.
struct CoreDebugData {
  EFI_STATUS_CODE_STRING_DATA Line;
  UINT32 Length;
  UINT32 MarkCount;
  DebugMark Marks[CORE_DEBUG_MARKS];
};
#define CORE_DEBUG_TEXT 191u

extern template class TextLine<CORE_DEBUG_TEXT>;  // compiled once, in debug_report.cpp

// A line being put together on the stack; text past its capacity is cut. Files, PPIs and
// statuses are marked where they end.
class DebugLine : public TextLine<CORE_DEBUG_TEXT> {
 public:
  // The appends of every line, for chains that go on with the parts below.
  DebugLine& Text(const char* Text) { TextLine::Text(Text); return *this; }
  DebugLine& Hex32(UINT32 Value) { TextLine::Hex32(Value); return *this; }
  DebugLine& Decimal(UINT32 Value) { TextLine::Decimal(Value); return *this; }
  DebugLine& Guid(const EFI_GUID& Name) { TextLine::Guid(Name); return *this; }
  // The name of the firmware file at FileHandle.
  DebugLine& File(EFI_PEI_FILE_HANDLE FileHandle);
  // A PPI's GUID; an EFI_STATUS in hex.
  DebugLine& Ppi(const EFI_GUID& Name);
  DebugLine& Status(EFI_STATUS Value);
  // Reports the line (type EFI_DEBUG_CODE, value SC_CORE_DEBUG).
  void Report(const EFI_PEI_SERVICES** PeiServices);

 private:
  void Mark(DebugMarkKind Kind, const VOID* What, UINT32 Value);
  UINT32 MarkCount_ = 0;
  DebugMark Marks_[CORE_DEBUG_MARKS];
};
