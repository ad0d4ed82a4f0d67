// The two Super I/O settings that depend on other modules, and their callback notifications.
#pragma once

#include "pi/services.h"

namespace sio_deferred {

// Callback notifications (flags 0x80000020) on the board's variant-ready PPI and on the older
// read-only variable PPI; they run ApplyBoardVariant and ApplySetupToSio, once.
extern const EFI_PEI_NOTIFY_DESCRIPTOR BoardVariantNotify;
extern const EFI_PEI_NOTIFY_DESCRIPTOR SetupNotify;

}  // namespace sio_deferred
