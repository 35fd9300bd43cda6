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

TEST(ShownMailBytes, OnlyWholeCharactersReachTheConsoleAsTheyAre) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"Jan", "Jan"},
      {sjis("受信箱") + "\xB1", sjis("受信箱") + "\xB1"},  // a half-width katakana is whole
      {"\x9B" "2J", "<9B>2J"},                               // a terminal's CSI, as a lone lead byte
      {"a\x83", "a<83>"},                                     // a lead byte at the end
      {"\x83\x1b", "<83>\x1b"},                              // a lead byte before a control byte
      {"\x80\xA0\xFD\xFE\xFF", "<80><A0><FD><FE><FF>"},
      {"\x81\x40", "\x81\x40"},  // 　 (a full-width space)
  };
  for (const Case& c : cases) EXPECT_EQ(shown_mail_bytes(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace mail2ren
