// The checkpoint maps and the listener that turns a report into a POST checkpoint.
#include "platform/checkpoint.h"

#include "core/processor.h"
#include "platform/status_code_lists.h"

namespace status_code {

// Turns a status-code report into a one-byte checkpoint and passes it to the checkpoint writers.
// CheckpointListener picks a map by the type of the report, looks the value up in it and calls
// each writer in the null-terminated CheckpointWriters list. A report without a map or an entry
// ends quietly with EFI_SUCCESS. The maps are separate because a value can stand in both:
// 0x00051000 gives 0x2B as progress and 0x50 as an error.
constexpr CheckpointMapEntry ProgressCheckpointMap[] = {
    {0x03021000, 0x10}, {0x00011000, 0x11}, {0x00068001, 0x15}, {0x00068000, 0x19}, {0x00051000, 0x2B},
    {0x00051001, 0x2C}, {0x00051002, 0x2D}, {0x00051003, 0x2E}, {0x00051005, 0x2F}, {0x030F100B, 0x31},
    {0x00010000, 0x32}, {0x00011001, 0x33}, {0x00011007, 0x34}, {0x00011005, 0x35}, {0x00011008, 0x36},
    {0x00068003, 0x37}, {0x00068002, 0x3B}, {0x03021001, 0x4F}, {0x03041000, 0x60}, {0x03031004, 0xF0},
    {0x03031003, 0xF1}, {0x03031000, 0xF2}, {0x03031001, 0xF3}, {0x03031002, 0xF4}, {0x03038000, 0xE0},
    {0x03038001, 0xE1}, {0x03038003, 0xE2}, {0x03038004, 0xE3}, {0, 0},
};
// The + 1 is the zero entry that stops LookupCheckpoint; a new entry has to raise the 28 as well.
static_assert(sizeof(ProgressCheckpointMap) / sizeof(ProgressCheckpointMap[0]) == 28 + 1, "28 progress entries");

constexpr CheckpointMapEntry ErrorCheckpointMap[] = {
    {0x00051000, 0x50}, {0x00051001, 0x50}, {0x00051004, 0x51}, {0x00051005, 0x52}, {0x00051006, 0x52},
    {0x00051009, 0x53}, {0x0005100A, 0x53}, {0x00050000, 0x54}, {0x030F8002, 0x55}, {0x00011000, 0x56},
    {0x00011001, 0x56}, {0x00011002, 0x57}, {0x00011004, 0x58}, {0x00011009, 0x58}, {0x0001100A, 0x59},
    {0x0001100D, 0x59}, {0x00011005, 0x5A}, {0x00010000, 0x5A}, {0x030F8001, 0x5B}, {0x03038009, 0xF8},
    {0x03031000, 0xF9}, {0x03031001, 0xFA}, {0x00051007, 0xE8}, {0x03038005, 0xE9}, {0x03038006, 0xEA},
    {0x03038007, 0xEB}, {0, 0},
};
static_assert(sizeof(ErrorCheckpointMap) / sizeof(ErrorCheckpointMap[0]) == 26 + 1, "26 error entries");

const CheckpointMapEntry* CheckpointMapFor(EFI_STATUS_CODE_TYPE CodeType) {
  // Masking leaves the severity bits out of the choice, so errors of different severity share one
  // map.
  switch (CodeType & EFI_STATUS_CODE_TYPE_MASK) {
    case EFI_PROGRESS_CODE:
      return ProgressCheckpointMap;
    case EFI_ERROR_CODE:
      return ErrorCheckpointMap;
    default:
      return nullptr;
  }
}

// Scans until the zero Value, so a map without that entry would be read past its end. Since 0 also
// means not found, a real entry cannot use checkpoint 0.
UINT8 LookupCheckpoint(const CheckpointMapEntry* Map, EFI_STATUS_CODE_VALUE Value) {
  for (; Map->Value != 0; ++Map) {
    if (Map->Value == Value) return Map->Checkpoint;
  }
  return 0;
}

EFI_STATUS EFIAPI CheckpointListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                     EFI_STATUS_CODE_VALUE Value) {
  const CheckpointMapEntry* map = CheckpointMapFor(CodeType);
  if (!map) return EFI_SUCCESS;
  UINT8 checkpoint = LookupCheckpoint(map, Value);
  if (checkpoint == 0) return EFI_SUCCESS;
  for (const CheckpointWriter* w = CheckpointWriters; *w; ++w) (*w)(PeiServices, checkpoint);
  return EFI_SUCCESS;
}

VOID EFIAPI WritePostCode(const EFI_PEI_SERVICES**, UINT8 Checkpoint) { PostCode(Checkpoint); }

}  // namespace status_code
