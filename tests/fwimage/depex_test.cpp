/*
 * Checks that dependency expressions written as text compile to the expected opcode bytes, and
 * that such bytes decode back to text. Program builds the expected bytes from one letter per
 * opcode, so a case reads as postfix: operands, then operators, then E. Postfix and infix text go
 * through the same CompileDepex call, and bad text must throw Error. DecodeDepex instead reports
 * damage inside the text it returns.
 */
#include "tools/fwimage/lib/depex.h"

#include <gtest/gtest.h>

using namespace fwimage;

namespace {

// Opcodes with "S" standing for PUSH gEfiPeiStallPpiGuid and "R" for PUSH gEfiPeiResetPpiGuid.
Bytes Program(const std::string& ops) {
  // Each push takes 17 bytes, the opcode and a 16-byte GUID.
  Bytes out;
  for (char c : ops) {
    switch (c) {
      case 'S': out.push_back(2), Append(out, GuidBytes(gEfiPeiStallPpiGuid)); break;
      case 'R': out.push_back(2), Append(out, GuidBytes(gEfiPeiResetPpiGuid)); break;
      case '&': out.push_back(3); break;
      case '|': out.push_back(4); break;
      case '!': out.push_back(5); break;
      case 'T': out.push_back(6); break;
      case 'F': out.push_back(7); break;
      case 'E': out.push_back(8); break;
    }
  }
  return out;
}

TEST(Depex, CompilesPostfixAndInfixText) {
  const std::string S = "gEfiPeiStallPpiGuid", R = "EfiPeiReset";
  struct Case {
    std::string text;
    std::string ops;
  } cases[] = {
      {"PUSH " + S + " PUSH " + R + " AND END", "SR&E"},
      {"push 1F4C6F90-B06B-48D8-A201-BAE5F1CD7D56 not end", "S!E"},
      {"TRUE END", "TE"},
      {"TRUE", "TE"},
      {"FALSE", "FE"},
      {S, "SE"},
      {S + " AND NOT " + R, "SR!&E"},
      {S + " OR " + R + " AND TRUE", "SRT&|E"},  // AND binds tighter than OR
      {"(" + S + " OR " + R + ") AND TRUE", "SR|T&E"},
      {"NOT NOT " + S, "S!!E"},
      {"not(" + S + ")and(" + R + ")", "S!R&E"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileDepex(c.text), Program(c.ops)) << c.text;
}

TEST(Depex, NamesFromTheLayoutAndBeforeAfter) {
  GuidNames extra = {{"MyPpi", GuidOf("01234567-89AB-CDEF-0123-456789ABCDEF")}};
  Bytes p = CompileDepex("MyPpi AND gEfiPeiStallPpiGuid", extra);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(Bytes(p.begin() + 1, p.begin() + 17), GuidBytes(extra["MyPpi"]));
  // BEFORE and AFTER are told apart by the first byte alone, 0 and 1.
  EXPECT_EQ(CompileDepex("BEFORE MyPpi END", extra).front(), 0);
  EXPECT_EQ(CompileDepex("AFTER MyPpi END", extra).front(), 1);
}

TEST(Depex, RefusesBadText) {
  for (const char* text : {"", "   ", "NoSuchPpi", "PUSH", "PUSH gEfiPeiStallPpiGuid FROB END",
                           "gEfiPeiStallPpiGuid AND", "AND gEfiPeiStallPpiGuid", "(gEfiPeiStallPpiGuid",
                           "gEfiPeiStallPpiGuid)", "gEfiPeiStallPpiGuid gEfiPeiResetPpiGuid", "NOT"}) {
    EXPECT_THROW(CompileDepex(text), Error) << "'" << text << "'";
  }
  // A thousand open parentheses must also end in Error, however deep the nesting.
  std::string deep(1000, '(');
  EXPECT_THROW(CompileDepex(deep + "TRUE"), Error);
}

TEST(Depex, DecodesWhatItCompilesAndStopsAtDamage) {
  EXPECT_EQ(DecodeDepex(CompileDepex("gEfiPeiStallPpiGuid AND NOT gEfiPeiResetPpiGuid")),
            "PUSH gEfiPeiStallPpiGuid PUSH gEfiPeiResetPpiGuid NOT AND END");
  Bytes cut = Program("S");
  // Leaves the opcode and 9 of the 16 GUID bytes. The marker gives the offset of the opcode, 0,
  // not of the missing byte.
  cut.resize(10);
  EXPECT_EQ(DecodeDepex(cut), "PUSH <truncated at +0>");
  // Decoding stops at the bad byte, so the END opcode after it is not printed.
  EXPECT_EQ(DecodeDepex(Bytes{6, 0x42, 8}), "TRUE <bad opcode 0x42 at +1>");
  EXPECT_EQ(DecodeDepex(Bytes{}), "");
}

}  // namespace
