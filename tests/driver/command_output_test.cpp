// What the commands show: result lines that a script can split, a progress
// bar that only a terminal gets and that never mixes with the results.

#include "driver/command_output.h"

#include <gtest/gtest.h>

#include "platform/silent_terminal.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

/// A terminal that notes every call in one log shared with another one, so
/// that the order across standard output and standard error shows.
class Recorder final : public SilentTerminal {
 public:
  Recorder(std::string& log, char tag, bool interactive) : log_(log), tag_(tag), interactive_(interactive) {}

  void write(std::string_view text) override { note(std::string(text)); }
  void end_line() override { note("\\n"); }
  void return_to_column_0() override { note("\\r"); }
  bool is_interactive() const override { return interactive_; }

 private:
  void note(const std::string& what) {
    if (last_tag_ != tag_ || log_.empty()) log_ += std::string(log_.empty() ? "" : " ") + tag_ + ":";
    log_ += "[" + what + "]";
    last_tag_ = tag_;
  }

  std::string& log_;
  const char tag_;
  const bool interactive_;
  static inline char last_tag_ = 0;
};

ProgressBar::Clock::time_point fake_now;
ProgressBar::Clock::time_point now() { return fake_now; }
void at_ms(int ms) { fake_now = ProgressBar::Clock::time_point(std::chrono::milliseconds(ms)); }

TEST(ShownText, ControlBytesBecomeCaretPairsAndCharactersStayWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\tb", "a^Ib"},
      {"\x1b[2J", "^[[2J"},
      {"del\x7f", "del^?"},
      {std::string("nul\0", 4), "nul^@"},
      {"cr\r\nlf", "cr^M^Jlf"},
      {sjis("受信箱"), sjis("受信箱")},
      {sjis("ソ表"), sjis("ソ表")},  // second bytes 0x5C: no control bytes, no separators
      {"\x83", "\x83"},             // a lead byte at the end stands alone
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(caret_notation(text), shown) << text;
  EXPECT_EQ(folder_label(3, sjis("家\t族"), "family.box"), sjis("3 <家^I族> family.box"));
}

TEST(ProgressBar, OnAPipeOnlyTheMailNumberBeforeANoteIsShown) {
  std::string log;
  Recorder err(log, 'e', false);
  Console console(err);
  at_ms(0);
  ProgressBar bar(console, "1 <inbox> inbox.box", 3, &now);
  for (int i = 0; i < 3; ++i) bar.advance();
  EXPECT_EQ(log, "");
  bar.show();
  bar.show();  // once per mail, as the dialogue's counter
  EXPECT_EQ(log, "e:[\\r][ 3 ]");
  bar.finish();
  EXPECT_EQ(log, "e:[\\r][ 3 ]");
}

TEST(ProgressBar, OnATerminalItRedrawsAFewTimesASecondAndClearsItselfForNotes) {
  std::string log;
  Recorder err(log, 'e', true);
  Console console(err);
  at_ms(0);
  ProgressBar bar(console, "1 <inbox> inbox.box", 2000, &now);
  bar.advance();  // the first mail is drawn at once
  at_ms(50);
  bar.advance();  // too soon
  const std::string first = "e:[\\r][1 <inbox> inbox.box  1/2000 " + sjis("通") + "]";
  EXPECT_EQ(log, first);
  for (int i = 3; i <= 1000; ++i) bar.advance();
  at_ms(2000);
  bar.advance();
  // After a moment the rate: 1001 mails in 2 seconds.
  const std::string second = "[\\r][1 <inbox> inbox.box  1001/2000 " + sjis("通") + "  500 " + sjis("通/秒") + "]";
  EXPECT_EQ(log, first + second);
  log.clear();
  // A note about the mail: the bar goes, the mail's number stands at the
  // start of the row, as in the dialogue.
  bar.show();
  const std::size_t width = std::string("1 <inbox> inbox.box  1001/2000 " + sjis("通") + "  500 " + sjis("通/秒")).size();
  EXPECT_EQ(log, "e:[\\r][" + std::string(width, ' ') + "][\\r][\\r][ 1001 ]");
  log.clear();
  console.console_print("note", true);
  at_ms(2010);
  bar.advance();  // drawn at once after a note, on the next row
  EXPECT_NE(log.find("1002/2000"), std::string::npos) << log;
  log.clear();
  bar.finish();  // nothing of the bar stays
  const std::string drawn = "1 <inbox> inbox.box  1002/2000 " + sjis("通") + "  498 " + sjis("通/秒");
  EXPECT_EQ(log, "e:[\\r][" + std::string(drawn.size(), ' ') + "][\\r]");
}

TEST(ProgressBar, ALongTitleIsCutToKeepTheBarOnOneRow) {
  std::string log;
  Recorder err(log, 'e', true);
  Console console(err);
  at_ms(0);
  ProgressBar bar(console, "1 <" + std::string(100, 'x') + "> long.box", 99999, &now);
  bar.advance();
  const std::string drawn = log.substr(log.find("[\\r][") + 5, log.rfind(']') - log.find("[\\r][") - 5);
  EXPECT_LT(drawn.size(), static_cast<std::size_t>(Console::columns));
  EXPECT_NE(drawn.find("1/99999"), std::string::npos) << drawn;
}

TEST(CommandOutput, AResultLineWaitsUntilTheBarIsOffTheScreen) {
  std::string log;
  Recorder out(log, 'o', true);
  Recorder err(log, 'e', true);
  CommandOutput output(out, err);
  at_ms(0);
  ProgressBar& bar = output.start_progress("f", 5);
  bar.advance();
  output.result_line("result");
  EXPECT_EQ(log, "e:[\\r][f  1/5 " + sjis("通") + "][\\r][" + std::string(9, ' ') + "][\\r] o:[result][\\n]");
}

}  // namespace
}  // namespace mail2ren
