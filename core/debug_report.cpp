#include "core/debug_report.h"

#include "core/status_services.h"

// The core's lines, for all of its units.
template class TextLine<CORE_DEBUG_TEXT>;

void DebugLine::Mark(DebugMarkKind Kind, const VOID* What, UINT32 Value) {
  if (MarkCount_ < CORE_DEBUG_MARKS) Marks_[MarkCount_++] = {(UINT8)Length(), Kind, What, Value};
}

DebugLine& DebugLine::File(EFI_PEI_FILE_HANDLE FileHandle) {
  TextLine::File(FileHandle);
  Mark(DebugMarkKind::File, FileHandle, 0);
  return *this;
}

DebugLine& DebugLine::Ppi(const EFI_GUID& Name) {
  TextLine::Guid(Name);
  Mark(DebugMarkKind::Ppi, &Name, 0);
  return *this;
}

DebugLine& DebugLine::Status(EFI_STATUS Value) {
  TextLine::Hex32((UINT32)Value);
  Mark(DebugMarkKind::Status, nullptr, (UINT32)Value);
  return *this;
}

void DebugLine::Report(const EFI_PEI_SERVICES** PeiServices) {
  CoreDebugData data;
  Describe(&data.Line, sizeof(data) - sizeof(EFI_STATUS_CODE_DATA));
  data.Length = Length();
  data.MarkCount = MarkCount_;
  for (UINT32 i = 0; i < MarkCount_; ++i) data.Marks[i] = Marks_[i];
  ReportStatusCode(PeiServices, EFI_DEBUG_CODE, SC_CORE_DEBUG, 0, nullptr, &data.Line.DataHeader);
}
