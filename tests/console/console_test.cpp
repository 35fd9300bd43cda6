#include "console/console.h"

#include <gtest/gtest.h>

#include "support/scripted_terminal.h"
#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::ScriptedTerminal;
using testing::sjis;

TEST(ConsoleTab, MovesToTheColumnOrToTheNextRow) {
  struct Case {
    int start_column;
    int tab;
    std::string written;  // after the text that set the start column
  };
  const Case cases[] = {
      {0, 10, std::string(10, ' ')},
      {30, 24, "\n" + std::string(24, ' ')},
      {0, 0, ""},
      {5, 5, ""},
      {0, 85, std::string(5, ' ')},  // above 80: modulo 80
      {0, 80, std::string(80, ' ')},
  };
  for (const Case& c : cases) {
    ScriptedTerminal t;
    Console console(t);
    console.console_print(std::string(static_cast<std::size_t>(c.start_column), 'x'));
    t.clear_output();
    console.console_tab(c.tab);
    EXPECT_EQ(t.output(), c.written) << c.start_column << " -> " << c.tab;
  }
}

TEST(ConsoleTab, AColumnAbove255IsAnIllegalArgument) {
  ScriptedTerminal t;
  Console console(t);
  try {
    console.console_tab(256);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 5);
  }
}

TEST(ConsolePrint, AnItemThatDoesNotFitStartsANewRowUnlessItFollowsATab) {
  ScriptedTerminal t;
  Console console(t);
  console.console_print_number(12);  // " 12 ": 4 bytes
  console.console_print(std::string(78, 'a'));
  console.console_print("", true);
  console.console_print_number(12);
  console.console_print(std::string(76, 'b'), true);
  console.console_print(std::string(70, 'c'));
  console.console_tab(75);
  console.console_print(std::string(20, 'd'), true);
  EXPECT_EQ(t.output(), " 12 \n" + std::string(78, 'a') + "\n" + " 12 " + std::string(76, 'b') + "\n" +
                            std::string(70, 'c') + "     " + std::string(20, 'd') + "\n");
}

TEST(ConsolePrint, ControlBytesAreShownAsCaretPairsTwoColumnsWide) {
  ScriptedTerminal t;
  Console console(t);
  std::string escapes, shown;
  for (int i = 0; i < 38; ++i) {
    escapes += '\x1b';
    shown += "^[";
  }
  console.console_print("<" + escapes + ">");  // 40 bytes, 78 columns on the screen
  EXPECT_EQ(console.console_column(), 78);
  console.console_print("xyz");  // does not fit: 78 + 3 exceeds 80
  console.console_print(std::string("\x7f\0\r\n", 4), true);
  EXPECT_EQ(t.output(), "<" + shown + ">\nxyz^?^@^M^J\n");
  EXPECT_EQ(console.console_column(), 0);
}

TEST(ConsolePrint, NumbersHaveTheirSignPlaceAndATrailingSpace) {
  ScriptedTerminal t;
  Console console(t);
  console.console_print_number(7);
  console.console_print_number(-12);
  console.console_print_number(0);
  EXPECT_EQ(t.output(), " 7 -12  0 ");
}

TEST(ConsoleRows, CountLineEndsAndStopAtTheLastRow) {
  ScriptedTerminal t;
  Console console(t);
  for (int i = 0; i < 5; ++i) console.console_print("x", true);
  EXPECT_EQ(console.console_row(), 5);
  for (int i = 0; i < 40; ++i) console.console_print("", true);
  EXPECT_EQ(console.console_row(), 23);
  console.console_print(" 1 ");
  console.console_home_column(console.console_row());
  console.console_print(" 2 ");
  EXPECT_EQ(t.output().substr(t.output().size() - 7), " 1 \r 2 ");
  EXPECT_EQ(console.console_column(), 3);
}

TEST(ReadKey, IgnoresCode3AndGivesCode4As127) {
  ScriptedTerminal t(std::string("\x03" "a\x04", 3));
  Console console(t);
  EXPECT_EQ(console.read_key(), 'a');
  EXPECT_EQ(console.read_key(), 127);
  EXPECT_THROW(console.read_key(), InputClosed);
}

TEST(ReadNumber, AsksAgainUntilASingleNumberIsTyped) {
  ScriptedTerminal t("abc\n\n1 2\n1e99\n 12 \n");
  Console console(t);
  EXPECT_EQ(console.read_number("x"), 12);
  const std::string again = sjis("もう一度入力してください") + "\n";
  EXPECT_EQ(t.output(), "x? \n" + again + "x? \n" + again + "x? \n" + again + "x? \n" + again + "x? \n");
}

TEST(ReadNumber, KeepsTheValueAsTyped) {
  for (auto [typed, value] : std::initializer_list<std::pair<const char*, double>>{
           {"2.5", 2.5}, {"-0.4", -0.4f}, {"99", 99}, {"&H10", 16}, {"+3", 3}}) {
    ScriptedTerminal t(std::string(typed) + "\n");
    Console console(t);
    EXPECT_EQ(console.read_number("n"), value) << typed;
  }
}

TEST(ReadLine, ShowsThePromptUnchangedAndEndsTheLineWithoutAnEcho) {
  ScriptedTerminal quiet("out\n");
  Console console(quiet);
  EXPECT_EQ(console.read_line("name? "), "out");
  EXPECT_EQ(quiet.output(), "name? \n");
  EXPECT_EQ(console.console_column(), 0);

  ScriptedTerminal echoing("out\n", /*echoes=*/true);
  Console screen(echoing);
  screen.read_line("name? ");
  EXPECT_EQ(echoing.output(), "name? ");  // the terminal showed the Enter itself
  EXPECT_EQ(screen.console_column(), 0);
  EXPECT_EQ(screen.console_row(), 1);
}

TEST(ReadLine, EndOfInputIsNotALine) {
  ScriptedTerminal t("");
  Console console(t);
  EXPECT_THROW(console.read_line("p"), InputClosed);
  EXPECT_THROW(console.read_number("p"), InputClosed);
}

}  // namespace
}  // namespace mail2ren
