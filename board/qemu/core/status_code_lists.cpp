// The board's status-code listener and hook lists: the platform's lists with the board's
// listener in front of the beep listener, so that every report is logged before a pattern
// plays and the run ends before a pattern that never ends.
#include "platform/status_code_lists.h"

#include "board/qemu/core/board_listener.h"
#include "platform/beep_signal.h"
#include "platform/checkpoint.h"
#include "platform/error_beep.h"

namespace status_code {

constexpr BasicStatusCodeListener BasicStatusCodeListeners[] = {CheckpointListener, nullptr};
constexpr FullStatusCodeListener FullStatusCodeListeners[] = {board::BoardStatusCodeListener, ErrorBeepListener,
                                                              nullptr};
constexpr CheckpointWriter CheckpointWriters[] = {WritePostCode, nullptr};
constexpr BeepStateHook BeepSaveHooks[] = {SaveBeepSignal, nullptr};
constexpr BeepStateHook BeepRestoreHooks[] = {RestoreBeepSignal, nullptr};
constexpr BeepSignalHook BeepSignalOnHooks[] = {RaiseBeepSignal, nullptr};
constexpr BeepSignalHook BeepSignalOffHooks[] = {DropBeepSignal, nullptr};

}  // namespace status_code
