#include "board/qemu/core/board_listener.h"

#include "board/qemu/board_map.h"
#include "board/qemu/core/boot_summary.h"
#include "board/qemu/core/console_line.h"
#include "board/qemu/core/core_line.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/line_text.h"
#include "board/qemu/core/serial_console.h"
#include "board/qemu/core/status_meaning.h"
#include "board/qemu/lib/beep_watch.h"
#include "core/debug_report.h"
#include "core/dispatcher.h"
#include "core/end_of_pei.h"
#include "core/mem.h"
#include "core/string_ops.h"
#include "core/processor.h"
#include "pi/status_code_string.h"
#include "platform/checkpoint.h"

namespace board {

namespace {

// Memory not detected: the memory PEIM's report, one of the two values whose beep never ends.
constexpr EFI_STATUS_CODE_VALUE SC_MEMORY_NOT_DETECTED = 0x00051009;

// A name of up to 12 characters, copied whole (3 dword moves) and counted by its length: the
// line has room behind it, and the next piece overwrites what lies past the name.
struct Word {
  char Text[13];  // its zero unused
  UINT8 Length;
};
constexpr Word kTypeNames[] = {{"progress", 8}, {"error", 5}, {"debug", 5}};
constexpr Word kSeverityNames[] = {{" minor", 6}, {" major", 6}, {" unrecovered", 12}, {" uncontained", 12}};

char* PutWord(char* At, const Word& W) {
  __builtin_memcpy(At, W.Text, 12);
  return At + W.Length;
}

// The index of a named severity (minor 0x40, major 0x80, unrecovered 0x90, uncontained 0xA0),
// or -1.
INT32 SeverityIndex(UINT32 Severity) {
  switch (Severity) {
    case EFI_ERROR_MINOR: return 0;
    case EFI_ERROR_MAJOR: return 1;
    case EFI_ERROR_UNRECOVERED: return 2;
    case EFI_ERROR_UNCONTAINED: return 3;
    default: return -1;
  }
}

// "status: error major 0x03028000 ": the type, its severity and the value.
char* PutCode(char* At, EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value) {
  At = Put(At, "status: ");
  const UINT32 type = CodeType & EFI_STATUS_CODE_TYPE_MASK;
  At = type - 1 < 3 ? PutWord(At, kTypeNames[type - 1]) : PutHex(Put(At, "type 0x"), type, 2);
  const UINT32 severity = CodeType & EFI_STATUS_CODE_SEVERITY_MASK;
  if (severity != 0) {
    const INT32 named = SeverityIndex(severity);
    At = named >= 0 ? PutWord(At, kSeverityNames[named]) : PutHex(Put(At, " severity 0x"), CodeType >> 24, 2);
  }
  return Put(PutHex(Put(At, " 0x"), Value, 8), " ");
}
// The longest PutCode makes, "status: type 0xFF severity 0xFF 0x01234567 (unknown value): ",
// fits the room PutLong needs behind it.
static_assert(60 <= kLineCapacity - kLineSlack, "a line's start fits the buffer");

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
// follows its meaning: "status: debug 0x03020000 PEI core: dispatch ended after 2 passes @...".
// Put together in one pass, straight into the line. Only the core's own reports carry marks
// (their pointers are the core's) and their text's length; the text of any other report is
// read up to its zero, and may hold newlines.
void PrintReport(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value,
                 const EFI_STATUS_CODE_DATA* Data, UINT64 Stamp, bool Serial) {
  UINT32 length = 0;
  const char* meaning = StatusCodeMeaning(CodeType, Value, &length);
  char* at = PutCode(BeginLine(Serial), CodeType, Value);
  at = meaning != nullptr ? PutLong(at, meaning, length) : Put(at, "(unknown value)");
  const char* text = StringData(Data);
  if (text != nullptr) {
    at = Put(at, ": ");
    char* core = nullptr;
    if ((CodeType & EFI_STATUS_CODE_TYPE_MASK) == EFI_DEBUG_CODE && Value == SC_CORE_DEBUG)
      core = PutCoreLine(at, PeiServices, Data);
    if (core != nullptr) {
      at = core;
    } else {
      const UINTN length = TextLength(text);
      if (StringFindByte(reinterpret_cast<const UINT8*>(text), length, '\n') != length) LineHasNewlines();
      at = PutLong(at, text, length);
    }
  }
  const status_code::CheckpointMapEntry* map = status_code::CheckpointMapFor(CodeType);
  const UINT8 checkpoint = map ? status_code::LookupCheckpoint(map, Value) : 0;
  if (checkpoint) at = Put(PutHex(Put(at, " [post 0x"), checkpoint, 2), "]");
  at = PutStamp(at, Stamp);
  *at++ = '\n';
  EndLine(at);
}
static_assert(12 + kStampChars + 1 <= kLineSlack, "a line's end fits the room PutLong leaves");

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
  PrintReport(PeiServices, CodeType, Value, Data, at, SerialConsoleReady());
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
