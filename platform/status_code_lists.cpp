// The default status-code listener and hook lists. A board that adds its own listeners
// replaces this file by one of the same name.
#include "platform/status_code_lists.h"

#include "platform/beep_signal.h"
#include "platform/checkpoint.h"
#include "platform/error_beep.h"

namespace status_code {

constexpr BasicStatusCodeListener BasicStatusCodeListeners[] = {CheckpointListener, nullptr};
constexpr FullStatusCodeListener FullStatusCodeListeners[] = {ErrorBeepListener, nullptr};
constexpr CheckpointWriter CheckpointWriters[] = {WritePostCode, nullptr};
constexpr BeepStateHook BeepSaveHooks[] = {SaveBeepSignal, nullptr};
constexpr BeepStateHook BeepRestoreHooks[] = {RestoreBeepSignal, nullptr};
constexpr BeepSignalHook BeepSignalOnHooks[] = {RaiseBeepSignal, nullptr};
constexpr BeepSignalHook BeepSignalOffHooks[] = {DropBeepSignal, nullptr};

}  // namespace status_code
