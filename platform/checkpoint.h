// POST checkpoints: status-code values mapped to the one-byte codes shown on port 0x80.
#pragma once

#include "pi/services.h"

namespace status_code {

// Byte-packed: the maps are fifty-odd entries in the core's flash, and padding would make
// each of them 8 bytes instead of 5.
#pragma pack(push, 1)
struct CheckpointMapEntry {
  UINT32 Value;
  UINT8 Checkpoint;
};
#pragma pack(pop)
static_assert(sizeof(CheckpointMapEntry) == 5, "CheckpointMapEntry is byte-packed");

// Searched for progress codes (type 1) and error codes (type 2); each ends with Value 0.
extern const CheckpointMapEntry ProgressCheckpointMap[];
extern const CheckpointMapEntry ErrorCheckpointMap[];

// The map for the type byte of CodeType, or null for any other type (debug codes included).
const CheckpointMapEntry* CheckpointMapFor(EFI_STATUS_CODE_TYPE CodeType);

// The checkpoint of the first entry whose Value equals Value exactly; 0 when none does.
UINT8 LookupCheckpoint(const CheckpointMapEntry* Map, EFI_STATUS_CODE_VALUE Value);

// Basic listener: hands the checkpoint of a progress or error code, if it has one, to every
// checkpoint writer. Returns EFI_SUCCESS always.
EFI_STATUS EFIAPI CheckpointListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                     EFI_STATUS_CODE_VALUE Value);

// Checkpoint writer: the byte goes to port 0x80.
VOID EFIAPI WritePostCode(const EFI_PEI_SERVICES** PeiServices, UINT8 Checkpoint);

}  // namespace status_code
