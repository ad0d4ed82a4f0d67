#include "board/qemu/core/board_listener.h"

#include "board/qemu/board_map.h"
#include "board/qemu/core/boot_summary.h"
#include "board/qemu/core/console_line.h"
#include "board/qemu/core/core_line.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/serial_console.h"
#include "board/qemu/core/status_meaning.h"
#include "board/qemu/lib/beep_watch.h"
#include "core/debug_report.h"
#include "core/dispatcher.h"
#include "core/end_of_pei.h"
#include "core/mem.h"
#include "core/processor.h"
#include "pi/status_code_string.h"
#include "platform/checkpoint.h"

namespace board {

namespace {

// Memory not detected: the memory PEIM's report, one of the two values whose beep never ends.
constexpr EFI_STATUS_CODE_VALUE SC_MEMORY_NOT_DETECTED = 0x00051009;

// Prefix, Digits hex digits of Value and Suffix as one piece, since a writer's cost goes by
// the piece; the callers' texts leave the buffer room to spare.
void WriteHexPiece(TextWriter Out, const char* Prefix, UINT32 Value, UINT32 Digits, const char* Suffix) {
  char text[24];
  UINT32 n = 0;
  for (; *Prefix != 0; ++Prefix) text[n++] = *Prefix;
  for (UINT32 i = Digits; i-- > 0;) text[n++] = "0123456789ABCDEF"[(Value >> (4 * i)) & 0xF];
  for (; *Suffix != 0; ++Suffix) text[n++] = *Suffix;
  Out(text, n);
}

void PrintCodeType(TextWriter Out, EFI_STATUS_CODE_TYPE CodeType) {
  const char* type = StatusCodeTypeName(CodeType);
  if (type) {
    WriteText(Out, type);
  } else {
    WriteHexPiece(Out, "type 0x", CodeType & EFI_STATUS_CODE_TYPE_MASK, 2, "");
  }
  if ((CodeType & EFI_STATUS_CODE_SEVERITY_MASK) == 0) return;
  WriteText(Out, " ");
  const char* severity = StatusCodeSeverityName(CodeType);
  if (severity) {
    WriteText(Out, severity);
  } else {
    WriteHexPiece(Out, "severity 0x", CodeType >> 24, 2, "");
  }
}

// The ASCII text a report carries as string data, or null.
const char* StringData(const EFI_STATUS_CODE_DATA* Data) {
  if (Data == nullptr || Data->HeaderSize != sizeof(EFI_STATUS_CODE_DATA) ||
      Data->Size < sizeof(EFI_STATUS_CODE_STRING_DATA) - sizeof(EFI_STATUS_CODE_DATA) ||
      !GuidEquals(&Data->Type, &gEfiStatusCodeDataTypeStringGuid))
    return nullptr;
  const auto* text = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(Data);
  return text->StringType == EfiStringAscii ? text->String.Ascii : nullptr;
}

// "status: error major 0x03028000 no DXE IPL PPI [post 0x..] @123456"; a debug code's text
// follows its meaning: "status: debug 0x03020000 PEI core: dispatch ended after 2 passes @..."
void PrintReport(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                 EFI_STATUS_CODE_VALUE Value, const EFI_STATUS_CODE_DATA* Data, UINT64 At) {
  WriteText(Out, "status: ");
  PrintCodeType(Out, CodeType);
  WriteHexPiece(Out, " 0x", Value, 8, " ");
  const char* meaning = StatusCodeMeaning(CodeType, Value);
  WriteText(Out, meaning ? meaning : "(unknown value)");
  const char* text = StringData(Data);
  if (text != nullptr) {
    WriteText(Out, ": ");
    // Only the core's own reports carry marks (their pointers are the core's).
    const bool core = (CodeType & EFI_STATUS_CODE_TYPE_MASK) == EFI_DEBUG_CODE && Value == SC_CORE_DEBUG;
    WriteCoreLine(Out, PeiServices, text, core ? Data : nullptr);
  }
  const status_code::CheckpointMapEntry* map = status_code::CheckpointMapFor(CodeType);
  UINT8 checkpoint = map ? status_code::LookupCheckpoint(map, Value) : 0;
  if (checkpoint) WriteHexPiece(Out, " [post 0x", checkpoint, 2, "]");
  WriteStamp(Out, At);
  WriteText(Out, "\n");
}

// A pattern that never ends plays when the board's Stall PPI is there to end the run after
// its rounds; without one its waits are skipped and nothing could end it.
bool LetPatternPlay(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_VALUE Value, UINT8 ExitValue) {
  if (Value != SC_MEMORY_NOT_DETECTED && Value != SC_RECOVERY_FAILED) return false;
  VOID* stall = nullptr;
  if ((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiStallPpiGuid, 0, nullptr, &stall) != EFI_SUCCESS) return false;
  if (StartBeepWatch(PeiServices, Value, ExitValue) != EFI_SUCCESS) return false;
  DebugText("board: the pattern never ends; the Stall PPI ends the run after ");
  DebugDecimal(kWatchedRounds);
  DebugText(" rounds\n");
  return true;
}

}  // namespace

UINT8 BoardExitValueFor(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value) {
  // Beep patterns go by value alone: these two never end, whatever the report's type.
  if (Value == SC_MEMORY_NOT_DETECTED) return BOARD_EXIT_NO_MEMORY;
  if (Value == SC_RECOVERY_FAILED) return BOARD_EXIT_RECOVERY_FAILED;
  if ((CodeType & EFI_STATUS_CODE_TYPE_MASK) != EFI_ERROR_CODE) return 0;
  switch (Value) {
    case SC_DXE_IPL_MISSING: return BOARD_EXIT_BOOT_END;
    case SC_MIGRATION_NO_POOL:
    case SC_MIGRATION_NO_CORE_FILE:
    case SC_MIGRATION_CORE_NOT_LOADED:
    case SC_MIGRATION_RETURNED:
    case SC_DXE_IPL_RETURNED: return BOARD_EXIT_CORE_HALTED;
    default: return 0;
  }
}

EFI_STATUS EFIAPI BoardStatusCodeListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                          EFI_STATUS_CODE_VALUE Value, UINT32, const EFI_GUID*,
                                          const EFI_STATUS_CODE_DATA* Data) {
  UINT64 at = InstructionsSinceReset();
  bool serial = SerialConsoleReady();
  if (BeginLine(serial)) {
    PrintReport(LineBytes, PeiServices, CodeType, Value, Data, at);
    EndLine();
  } else {
    PrintReport(DebugBytes, PeiServices, CodeType, Value, Data, at);
    if (serial) PrintReport(SerialBytes, PeiServices, CodeType, Value, Data, at);
  }
  UINT8 exitValue = BoardExitValueFor(CodeType, Value);
  if (exitValue == 0) return EFI_SUCCESS;
  if (LetPatternPlay(PeiServices, Value, exitValue)) return EFI_SUCCESS;
  PrintBootSummary(PeiServices);
  DebugText("board: end of the run, exit value 0x");
  DebugHex(exitValue, 2);
  DebugChar('\n');
  PortWrite8(BOARD_EXIT_PORT, exitValue);
  HaltProcessor();
}

}  // namespace board
