// LPC probe: prints the bridge's legacy decode registers as the core's pre-memory list left
// them (range selects 0x80, enables 0x82, generic ranges 0x84-0x90).
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

namespace {

constexpr UINT8 kLpcDevice = 31;

}  // namespace

extern "C" EFI_STATUS EFIAPI LpcProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  AnnounceRunning("LpcProbe", (const void*)&LpcProbeEntry);
  UINT32 decode = PciRead32(kLpcDevice, 0, 0x80);
  DebugText("LpcProbe: LPC 0x80 0x");
  DebugHex(decode & 0xFFFF, 4);
  DebugText(" 0x82 0x");
  DebugHex(decode >> 16, 4);
  for (UINT8 r = 0x84; r <= 0x90; r += 4) {
    DebugText(" 0x");
    DebugHex(r, 2);
    DebugText(" 0x");
    DebugHex32(PciRead32(kLpcDevice, 0, r));
  }
  DebugText("\n");
  return EFI_SUCCESS;
}
