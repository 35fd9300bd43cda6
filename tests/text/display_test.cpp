#include "text/display.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(CaretNotation, ControlBytesBecomeCaretPairsAndNothingElseChanges) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"", ""},
      {"inbox", "inbox"},
      {"\x1b[2J", "^[[2J"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x01\x1a\x1f", "^A^Z^_"},
      {"\x1c\x1d\x1e", "^\\^]^^"},
      {"\t\r\n", "^I^M^J"},
      {"\x7f", "^?"},
      {"\x1b]0;owned\x07", "^[]0;owned^G"},
      {" ~\x80\xff", " ~\x80\xff"},  // the printable ends and the bytes above DEL stay
      {sjis("受信箱"), sjis("受信箱")},
      // A second byte of 0x40..0x7E is printable ASCII, never a control byte.
      {sjis("ソ表") + "\x1b", sjis("ソ表") + "^["},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caret_notation(c.text), c.shown) << c.text;
    EXPECT_EQ(has_control_bytes(c.text), c.text != c.shown) << c.text;
  }
}

TEST(CaretNotation, ControlBytesAreExactlyTheFirst32AndDel) {
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(is_control_byte(static_cast<unsigned char>(b)), b < 32 || b == 127) << b;
}

}  // namespace
}  // namespace mail2ren
