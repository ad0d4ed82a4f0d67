// The status line's buffer: a line goes out whole to both consoles whatever its length (split
// where the buffer fills, never cut), and COM1 gets CR LF for each newline, the last one and
// any inside the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/qemu/board_map.h"
#include "board/qemu/core/console_line.h"
#include "board/qemu/core/line_text.h"
#include "tests/board/uart_model.h"
#include "tests/sim/machine.h"

namespace {

struct ConsoleLineTest : ::testing::Test {
  void SetUp() override {
    sim::Machine& m = sim::Machine::Get();
    m.Reset();
    m.Attach(BOARD_DEBUG_PORT, BOARD_DEBUG_PORT, &debug);
    m.Attach(0x3F8, 0x3FF, &uart);
  }
  // "head" + Body in PutLong pieces of Piece characters + a stamp-sized tail + newline.
  std::string Print(const std::string& Body, size_t Piece, bool Newlines) {
    char* at = board::Put(board::BeginLine(true), "head ");
    if (Newlines) board::LineHasNewlines();
    for (size_t i = 0; i < Body.size(); i += Piece)
      at = board::PutLong(at, Body.data() + i, std::min(Piece, Body.size() - i));
    at = board::Put(at, " @123456789");
    *at++ = '\n';
    board::EndLine(at);
    return "head " + Body + " @123456789\n";
  }
  DebugPort debug;
  Uart16550 uart;
};

std::string Pattern(size_t Count) {
  std::string s;
  for (size_t i = 0; i < Count; ++i) s.push_back((char)('a' + i % 26));
  return s;
}

std::string WithCrLf(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

TEST_F(ConsoleLineTest, LinesOfEveryLengthGoOutWholeOnBothConsoles) {
  const size_t room = board::kLineCapacity - board::kLineSlack;
  for (size_t length : {size_t{0}, size_t{1}, room - 5, room - 4, room, room + 1, 2 * room + 7, size_t{5000}}) {
    for (size_t piece : {size_t{1}, size_t{37}, length + 1}) {
      debug.received.clear();
      uart.received.clear();
      const std::string line = Print(Pattern(length), piece, false);
      ASSERT_EQ(debug.received, line) << length << " in pieces of " << piece;
      ASSERT_EQ(uart.received, WithCrLf(line)) << length << " in pieces of " << piece;
      ASSERT_EQ(uart.lost, 0);
    }
  }
}

TEST_F(ConsoleLineTest, NewlinesInsideTheTextReachComOneAsCrLf) {
  for (size_t length : {size_t{40}, size_t{3000}}) {
    std::string body = Pattern(length);
    body[3] = '\n';
    body[length - 2] = '\n';
    debug.received.clear();
    uart.received.clear();
    const std::string line = Print(body, 100, true);
    EXPECT_EQ(debug.received, line);
    EXPECT_EQ(uart.received, WithCrLf(line));
    EXPECT_EQ(uart.lost, 0);
  }
}

// A file's UCS-2 name as the log shows it: up to its first zero or its given length, nothing
// written past either, and anything but printable ASCII as '?'.
TEST(Ucs2NameTest, StopsAtTheZeroOrTheLengthAndMasksWhatIsNotPrintable) {
  struct Case {
    std::u16string name;
    UINT32 chars;
    std::string shown;
  } cases[] = {
      {u"", 0, ""},
      {u"Stall", 0, ""},
      {u"Stall", 5, "Stall"},
      {u"Stall", 3, "Sta"},
      {std::u16string(u"Mem\0Init", 8), 8, "Mem"},
      {u"a\x1F" u"b\x7F" u"c\x00E9 ~\x0141", 9, "a?b?c? ~?"},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, '#', sizeof out);
    std::string bytes;
    for (char16_t ch : c.name) {
      bytes.push_back((char)(ch & 0xFF));
      bytes.push_back((char)(ch >> 8));
    }
    char* end = board::PutUcs2Name(out, reinterpret_cast<const UINT8*>(bytes.data()), c.chars);
    EXPECT_EQ(std::string(out, end), c.shown) << "chars " << c.chars;
    EXPECT_EQ(out[end - out], '#') << "nothing written past the name";
  }
}

}  // namespace
