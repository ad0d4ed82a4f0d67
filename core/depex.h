// Dependency expressions: may a PEIM run with the PPIs installed now?
#pragma once

#include "core/private_data.h"

#define DEPEX_STACK_ENTRIES 256u

// One operand: resolved to Value when Guid is NULL, otherwise the GUID (inside the
// expression) whose PPI is looked up only when an operator needs the value.
struct DepexOperand {
  UINT8 Value;
  const UINT8* Guid;
};

// Runs the postfix program of Length bytes at Expression. Malformed programs (unknown or
// unsupported opcodes, overflow past DEPEX_STACK_ENTRIES, too few operands, END not leaving
// exactly one operand, running off the end without END) are FALSE.
BOOLEAN EvaluateDepex(const EFI_PEI_SERVICES** PeiServices, const UINT8* Expression, UINT32 Length);

// TRUE for a PEIM placed by the a priori file (Position below LeadingAprioriCount) or without
// a dependency section; otherwise the value of its expression.
BOOLEAN PeimReady(CorePrivateData* Private, EFI_PEI_FILE_HANDLE FileHandle, UINT32 Position);
