// One decoded line per event-log record: "DXE: event PCR 0 EV_EFI_PLATFORM_FIRMWARE_BLOB2
// Fv(...) 0xFF600000+0x00006000 sha256 ...".
#pragma once

#include "security/event_log_walk.h"

namespace dxe {

void PrintEvent(const tcg::Event2View& Event);
// Lower-case hex, as the TPM tools print digests.
void PrintDigest(const UINT8* Digest, UINT32 Size);
const char* EventTypeName(UINT32 Type);

}  // namespace dxe
