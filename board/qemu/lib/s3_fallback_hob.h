// The GUID HOB the boot-mode PEIM leaves when it saw a wake it could not resume, so that the
// next phase knows this normal boot follows a failed resume (and does not suspend again).
#pragma once

#include "board/qemu/board_ids.h"
#include "pi/hob.h"

namespace board {

struct S3FallbackHob {
  EFI_HOB_GUID_TYPE Header;  // gBoardS3FallbackHobGuid
  UINT32 StatusValue;        // the error value reported for the fallback
  UINT32 Choice;             // the BootChoice that made it (boot_choice.h)
  UINT16 Pm1Status;          // the signals as read
  UINT8 CmosShutdown;
  UINT8 Reserved[5];
};
static_assert(sizeof(S3FallbackHob) == 40, "fallback HOB layout");

}  // namespace board
