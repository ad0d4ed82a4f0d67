// A stack machine over PPI GUIDs whose lookups wait until a value is needed.
#include "core/depex.h"

#include "core/section_search.h"

namespace {

constexpr UINT32 GUID_BYTES = sizeof(EFI_GUID);

// Entries below Count are live; the top of the stack is Entries[Count - 1].
struct DepexStack {
  DepexOperand Entries[DEPEX_STACK_ENTRIES];
  UINT32 Count;
};

// GUIDs in an expression need not be aligned: the lookup gets an aligned copy.
bool Resolve(const EFI_PEI_SERVICES** PeiServices, const DepexOperand& Operand) {
  if (Operand.Guid == nullptr) {
    return Operand.Value != 0;
  }
  EFI_GUID guid;
  __builtin_memcpy(&guid, Operand.Guid, GUID_BYTES);
  return !EfiError((*PeiServices)->LocatePpi(PeiServices, &guid, 0, nullptr, nullptr));
}

// Guid is kept as a pointer into the expression, which must stay in place until evaluation ends.
bool Push(DepexStack& Stack, BOOLEAN Value, const UINT8* Guid) {
  if (Stack.Count >= DEPEX_STACK_ENTRIES) {
    return false;
  }
  Stack.Entries[Stack.Count++] = DepexOperand{Value, Guid};
  return true;
}

// AND and OR: the right operand decides first; the left one stays unresolved unless the
// right one settles the result (FALSE for AND, TRUE for OR).
bool Combine(const EFI_PEI_SERVICES** PeiServices, DepexStack& Stack, bool IsAnd) {
  if (Stack.Count < 2) {
    return false;
  }
  const bool right = Resolve(PeiServices, Stack.Entries[--Stack.Count]);
  // For PUSH A, PUSH B, AND: if B is missing, FALSE replaces A, which is never looked up. If B is
  // installed, the result equals A, so A's entry simply stays and is resolved later.
  if (right != IsAnd) {
    Stack.Entries[Stack.Count - 1] = DepexOperand{(UINT8)right, nullptr};
  }
  return true;
}

bool Negate(const EFI_PEI_SERVICES** PeiServices, DepexStack& Stack) {
  if (Stack.Count < 1) {
    return false;
  }
  DepexOperand& top = Stack.Entries[Stack.Count - 1];
  // Resolved at once, because an entry has no way to say that its GUID is to be negated.
  top = DepexOperand{(UINT8)!Resolve(PeiServices, top), nullptr};
  return true;
}

}  // namespace

BOOLEAN EvaluateDepex(const EFI_PEI_SERVICES** PeiServices, const UINT8* Expression, UINT32 Length) {
  if (Expression == nullptr) {
    return FALSE;
  }
  DepexStack stack;
  stack.Count = 0;
  for (UINT32 at = 0; at < Length;) {
    const UINT8 opcode = Expression[at++];
    bool ok = false;
    switch (opcode) {
      case EFI_DEP_PUSH:
        // The subtraction cannot wrap, since at is at most Length here. With Length 18, a PUSH at
        // 0 leaves 17 bytes: 16 for the GUID and one for END.
        ok = Length - at >= GUID_BYTES && Push(stack, FALSE, Expression + at);
        at += GUID_BYTES;
        break;
      case EFI_DEP_TRUE:
      case EFI_DEP_FALSE:
        ok = Push(stack, opcode == EFI_DEP_TRUE, nullptr);
        break;
      case EFI_DEP_AND:
      case EFI_DEP_OR:
        ok = Combine(PeiServices, stack, opcode == EFI_DEP_AND);
        break;
      case EFI_DEP_NOT:
        ok = Negate(PeiServices, stack);
        break;
      case EFI_DEP_END:
        // The remaining operand may still be an unresolved GUID, as in PUSH A, END, so its lookup
        // happens here.
        return stack.Count == 1 && Resolve(PeiServices, stack.Entries[0]);
      default:
        break;
    }
    // Covers a failed operation and an unknown opcode alike, since ok starts out false.
    if (!ok) {
      return FALSE;
    }
  }
  return FALSE;
}

BOOLEAN PeimReady(CorePrivateData* Private, EFI_PEI_FILE_HANDLE FileHandle, UINT32 Position) {
  // Files placed by the a priori list run in that order, without their dependency section being
  // read.
  if (Position < Private->LeadingAprioriCount) {
    return TRUE;
  }
  VOID* data = nullptr;
  // Any error from the search counts as having no dependency, so the PEIM may run.
  if (EfiError(FfsFindSectionData(ServicesOf(Private), EFI_SECTION_PEI_DEPEX, FileHandle, &data))) {
    return TRUE;
  }
  // The search returns the address just past the section header; stepping back over the common
  // header reaches the size field.
  const auto* header = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(static_cast<const UINT8*>(data) -
                                                                         sizeof(EFI_COMMON_SECTION_HEADER));
  // The section size includes the header: a 22-byte section holds an 18-byte expression, enough
  // for PUSH, one GUID and END.
  return EvaluateDepex(ServicesOf(Private), static_cast<const UINT8*>(data),
                       SectionSize(header) - (UINT32)sizeof(EFI_COMMON_SECTION_HEADER));
}
