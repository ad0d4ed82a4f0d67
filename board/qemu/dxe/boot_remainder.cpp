/*
 * Sums the separately measured spans of the boot, subtracts them from the total instruction count
 * and logs the remainder with its parts.
 */
#include "board/qemu/dxe/boot_remainder.h"

#include "board/qemu/core/boot_stamps.h"
#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/measured_boot.h"
#include "board/qemu/dxe/verify_cost.h"

namespace dxe {

namespace {

void PrintPart(UINT64 Value, const char* Name) {
  DebugText(", ");
  DebugDecimal(Value);
  DebugText(Name);
}

}  // namespace

void PrintBootRemainder(UINT64 Instructions, const VOID* HobList) {
  const volatile board::BootStamps* s = board::Stamps();
  // The stamps are volatile: each is read once, so the sum and the printed parts agree.
  const UINT64 decompression = s->DxeIplDecompress, load = s->DxeIplLoad, copies = s->Copies;
  const UINT64 measuring = MeasuringInstructions(HobList), verification = VerificationInstructions(HobList);
  const UINT64 waits = TpmWaitInstructions(HobList);
  const UINT64 parts = decompression + load + copies + measuring + verification + waits;
  DebugText("board: outside decompression, image load, copies, measuring, verification and TPM waits: ");
  // The parts are spans inside the total; more than it would mean broken stamps.
  if (parts > Instructions) {
    // Without this exit the unsigned subtraction below would wrap to a huge number; parts equal to
    // the total pass and print 0.
    DebugText("not known, the parts exceed the total\n");
    return;
  }
  // A total of 1000 with parts adding up to 700 prints 300.
  DebugDecimal(Instructions - parts);
  DebugText(" instructions (");
  DebugDecimal(Instructions);
  DebugText(" from reset to the DXE entry, less ");
  // The first part follows "less" directly, so it goes out without PrintPart's leading comma.
  DebugDecimal(decompression);
  DebugText(" decompression");
  PrintPart(load, " image load");
  PrintPart(copies, " copies");
  PrintPart(measuring, " measuring");
  PrintPart(verification, " verification");
  PrintPart(waits, " TPM waits)\n");
}

}  // namespace dxe
