// PEI dependency expressions: compiled from text, decoded back to text.
//
// Two text forms are accepted:
//   postfix  "PUSH gEfiPeiStallPpiGuid PUSH 1F4C6F90-B06B-48D8-A201-BAE5F1CD7D56 AND END"
//            (opcodes BEFORE/AFTER <guid>, PUSH <guid>, AND, OR, NOT, TRUE, FALSE, END, SOR
//            written out in order; END is not added)
//   infix    "A AND NOT (B OR C)", "TRUE", "FALSE" (NOT binds tighter than AND, AND tighter
//            than OR; END is appended)
// The text is postfix when its first word is PUSH, BEFORE, AFTER or SOR or its last word is
// END. Operands are registry-form GUIDs or names (guid.h ResolveGuid).
#pragma once

#include <string>

#include "tools/fwimage/lib/bytes.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

// Throws Error with the offending word on bad text or an unknown name. Any opcode sequence
// the postfix form spells is written as it stands (tests build odd programs with it).
Bytes CompileDepex(const std::string& text, const GuidNames& extra = {});

// The expression of a PEI or a DXE dependency section, compiled and checked: a well-formed
// program ending in END with one operand. PEI expressions have no BEFORE, AFTER or SOR (the
// PEI core reads them as FALSE). DXE expressions may be "BEFORE <guid>" or "AFTER <guid>"
// alone, or start with SOR ("SOR A AND B", or postfix "SOR PUSH A END").
enum class DepexKind { Pei, Dxe };
Bytes CompileDepexFor(DepexKind kind, const std::string& text, const GuidNames& extra = {});

// Postfix text of a program ("PUSH gEfiPeiStallPpiGuid NOT END"). A malformed program
// (unknown opcode, PUSH cut short) is decoded up to that point followed by
// "<bad opcode 0x.. at +N>" or "<truncated at +N>"; never reads past `length`.
std::string DecodeDepex(const uint8_t* program, size_t length, const GuidNames& extra = {});
inline std::string DecodeDepex(const Bytes& program, const GuidNames& extra = {}) {
  return DecodeDepex(program.data(), program.size(), extra);
}

}  // namespace fwimage
