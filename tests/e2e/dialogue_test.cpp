// The dialogue's spine: options, banner and menu, the number prompt, and the
// message for a program started in the wrong place.

#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

// Runs the whole program against small mailbox directories, feeds it typed answers and compares
// its status, standard output and standard error. The constants are pieces of the expected screen,
// which the tests join in the order the program prints them: banner, menu rows, menu end, prompt.
// They hold the bytes of the default output, made by sjis; the UTF-8 tests expect the same text as
// UTF-8. The tests go from options through the menu and its number prompt to start-up failures,
// where the screen shows one fixed text and only standard error tells the causes apart.
const std::string banner =
    "          *******************************************\n"
    "\n" +
    sjis("                    AL-mail →　知子テキスト     \n") +
    "\n"
    "                        1997.7.1    rev. 1997.08.25\n"
    "          *******************************************\n"
    "\n";
const std::string menu_end = sjis("              99=終了\n") + "\n\n";
const std::string try_again = sjis("もう一度入力してください\n");

/// Menu entries padded to their columns 0, 24 and 48.
std::string row(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Pads with spaces up to the entry's column, so empty entries move a later one to the right:
    // {"", "", " 2 B"} puts " 2 B" at column 48. An entry of more than 24 bytes would be cut here,
    // so it must be the last of its row.
    if (i > 0) out.resize(24 * i, ' ');
    out += entries[i];
  }
  return out + "\n";
}

// Three entries fill a row, so folder 3 starts the second one.
const std::string four_folder_menu = row({" 0 Inbox", " 1 A", " 2 B"}) + row({" 3 C"});

/// Folders 0..3 titled Inbox, A, B, C; none holds mail.
void write_four_folders(const AlMailDir& dir) {
  dir.write_profile({"a.box", "b.box", "c.box"});
  dir.write_box("default.box", "Inbox", {});
  dir.write_box("a.box", "A", {});
  dir.write_box("b.box", "B", {});
  dir.write_box("c.box", "C", {});
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  AlMailDir dir;
  RunResult help = dir.run("", with_args({"--help"}));
  EXPECT_EQ(help.status, 0);
  // The C locale gets English; a Windows console always shows Japanese.
  EXPECT_NE(help.out.find(running_under_runner() ? sjis("使い方: mail2ren") : "Usage: mail2ren"), std::string::npos);
  RunResult version = dir.run("", with_args({"--version"}));
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 tests the start of the text only, which leaves the version number itself
  // open.
  EXPECT_EQ(version.out.rfind("mail2ren ", 0), 0u);
}

TEST(CommandLine, AnyOtherArgumentIsAUsageError) {
  AlMailDir dir;
  // "--help=1" makes sure that a known option with a value attached is refused and not taken for
  // --help. The empty standard output shows that the dialogue never began.
  for (const char* arg : {"-x", "folder", "--help=1"}) {
    RunResult r = dir.run("", with_args({arg}));
    EXPECT_EQ(r.status, 2) << arg;
    EXPECT_EQ(r.out, "") << arg;
    EXPECT_NE(r.err.find(usage_error_start()), std::string::npos) << arg;
  }
}

TEST(Menu, ShowsThreeFoldersARowAndEndsOn99) {
  AlMailDir dir;
  write_four_folders(dir);
  RunResult r = dir.run("99\n");
  EXPECT_EQ(r.status, 0);
  // The line end after the prompt appears once an answer has been read. At the end of input the
  // output stops right at the prompt, as the EndOfInput test checks.
  EXPECT_EQ(r.out, banner + four_folder_menu + menu_end + folder_prompt + "\n");
}

TEST(Menu, ACompleteLastRowIsFollowedByAnEmptyLine) {
  AlMailDir dir;
  dir.write_profile({"a.box", "b.box"});
  dir.write_box("default.box", "Inbox", {});
  dir.write_box("a.box", "A", {});
  dir.write_box("b.box", "B", {});
  RunResult r = dir.run("99\n");
  // row already ends the line, and the extra "\n" is the empty line. A menu whose last row is not
  // full, such as the four folders above, has none.
  EXPECT_EQ(r.out, banner + row({" 0 Inbox", " 1 A", " 2 B"}) + "\n" + menu_end + folder_prompt + "\n");
}

TEST(Menu, ALongTitleEndsTheRowEarlyButEntriesStillCountByThree) {
  AlMailDir dir;
  dir.write_profile({"a.box", "b.box", "c.box"});
  dir.write_box("default.box", "Inbox", {});
  dir.write_box("a.box", std::string(30, 'L'), {});  // " 1 " at 24 + 30 bytes: past 48
  dir.write_box("b.box", "B", {});
  dir.write_box("c.box", "C", {});
  RunResult r = dir.run("99\n");
  // Entry 1 starts at column 24 and takes 3 + 30 = 33 bytes, so it ends at 57, past column 48.
  // Folder 2 therefore goes to a new line but keeps its own column 48, and folder 3 still opens
  // the next row, as if nothing had been broken.
  EXPECT_EQ(r.out, banner + row({" 0 Inbox", " 1 " + std::string(30, 'L')}) + row({"", "", " 2 B"}) +
                       row({" 3 C"}) + menu_end + folder_prompt + "\n");
}

TEST(Menu, OnlyFolderZeroWithoutUserBoxLines) {
  AlMailDir dir;
  // The key is in lower case and so names no folder. Were it counted, the missing a.box would lead
  // to the wrong-place message instead of a menu.
  dir.write("mailbox/almail.prf", crlf_lines({"[AL-Mail]", "userbox1=a.box"}));
  dir.write("mailbox/default.box", crlf_lines({"[Box]", sjis("Title=受信箱"), "[Mails]"}));
  RunResult r = dir.run("99\n");
  EXPECT_EQ(r.out, banner + " 0 " + sjis("受信箱") + "\n" + menu_end + folder_prompt + "\n");
}

TEST(Menu, TitlesFollowTheSecondLineOfEachBoxFile) {
  struct Case {
    std::string second_line;
    std::string title;
  };
  // The title is all that follows the first "=", so "Title=a=b" gives "a=b" and "Title=" stays
  // empty. The fallback name appears only if the line does not begin with exactly "Title=": other
  // case, a leading space or another key. "Title=first" on line one is a decoy that must not be
  // used.
  const Case cases[] = {
      {"Title=", ""},
      {"Title=a=b", "a=b"},
      {"title=x", sjis("名称未設定")},
      {" Title=x", sjis("名称未設定")},
      {"Name=x", sjis("名称未設定")},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    dir.write_profile({});
    dir.write("mailbox/default.box", crlf_lines({"Title=first", c.second_line, "[Mails]"}));
    RunResult r = dir.run("99\n");
    EXPECT_EQ(r.out, banner + " 0 " + c.title + "\n" + menu_end + folder_prompt + "\n") << c.second_line;
  }
}

TEST(Menu, NumbersOutOfRangeShowTheMenuAgainAndHalvesRoundAway) {
  // Folder 3 holds no mail, so choosing it ends in the no-mail message.
  AlMailDir dir;
  write_four_folders(dir);
  const std::string menu = banner + four_folder_menu + menu_end + folder_prompt + "\n";
  // The range is checked before rounding: 3.4 would round to 3 and -0.4 to 0, both existing
  // folders, yet both are refused. 2.5 lies within 0 to 3 and rounds to 3, where rounding halves
  // to even would give 2.
  RunResult r = dir.run("3.4\n-0.4\n99.5\n-1\n2.5\n\n99\n");
  ASSERT_EQ(r.status, 0);
  const std::string chosen = "<C>" + sjis("に含まれる手紙を知子テキスト化します") + "\n";
  // Four refusals, then 2.5 chooses folder 3.
  EXPECT_EQ(r.out.substr(0, 5 * menu.size() + chosen.size()), menu + menu + menu + menu + menu + chosen);
  EXPECT_NE(r.out.find(sjis("メールはありませんでした\n")), std::string::npos);
}

TEST(Menu, ZeroPointFourChoosesFolderZero) {
  AlMailDir dir;
  write_four_folders(dir);
  // The counterpart of -0.4 above: 0.4 is within the range, so it is rounded down to 0 and
  // accepted.
  RunResult r = dir.run("0.4\n\n99\n");
  EXPECT_NE(r.out.find("<Inbox>" + sjis("に含まれる")), std::string::npos);
}

TEST(NumberPrompt, AsksAgainUntilOneNumberIsTyped) {
  AlMailDir dir;
  write_four_folders(dir);
  RunResult r = dir.run("abc\n\n1 2\n  99  \n");
  EXPECT_EQ(r.status, 0);
  const std::string tail = folder_prompt + "\n" + try_again;
  // Text, an empty line and two numbers on one line each bring only the message and the prompt,
  // not the whole menu that an out-of-range number brings. Spaces around the 99 do no harm.
  EXPECT_NE(r.out.find(tail + tail + tail + folder_prompt + "\n"), std::string::npos);
}

TEST(NumberPrompt, EndOfInputEndsTheSystemWithStatus1) {
  AlMailDir dir;
  write_four_folders(dir);
  RunResult r = dir.run("");
  // The end of input must end the program, since asking again could never get an answer. Status 1
  // sets it apart from the 0 of a chosen 99.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.size() - folder_prompt.size()), folder_prompt);
}

TEST(NumberPrompt, AnEndlessLineIsReadToItsEndInBoundedMemory) {
  if (running_under_runner()) GTEST_SKIP() << "a memory limit set by a POSIX shell";
  if (built_with_address_sanitizer()) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  AlMailDir dir;
  write_four_folders(dir);
  RunOptions options;
  // 50 MB without a line end, for a program allowed 32 MB in all.
  options.wrapper = {"sh", "-c", "ulimit -v 32768 && head -c 52428800 /dev/zero | \"$0\" \"$@\""};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find(sjis("エラー[")), std::string::npos) << utf8(r.out);
  // One refusal, then the prompt again, where the input ends. A program that kept the whole line
  // in memory could not get this far.
  EXPECT_EQ(r.out.substr(r.out.size() - (try_again.size() + folder_prompt.size())), try_again + folder_prompt)
      << utf8(r.out);

  // A long line is one answer, however long: the next line is the next answer.
  RunResult next = dir.run(std::string(100000, '9') + "\n99\n");
  EXPECT_EQ(next.status, 0);
  EXPECT_NE(next.out.find(folder_prompt + "\n" + try_again + folder_prompt + "\n"), std::string::npos);
}

TEST(Utf8Locale, TheSameDialogueArrivesAsUtf8) {
  if (running_under_runner()) GTEST_SKIP() << "Windows speaks CP932 to a pipe whatever the locale";
  AlMailDir dir;
  write_four_folders(dir);
  RunResult r = dir.run("99\n", with_env("LC_ALL", "C.UTF-8"));
  EXPECT_EQ(r.out, utf8(banner + four_folder_menu + menu_end + folder_prompt + "\n"));
}

// There is no line end after the last line, because the program waits there for a key.
const std::string wrong_place = "\n\n" +
                                sjis(" AL-Mail のmailbox の上のフォルダー（ディレクトリ）に\n"
                                     " このプログラムを置いてから使ってください m(__)m\n"
                                     "\n"
                                     "           何かキーを押してください");

TEST(WrongPlace, ExplainsWhereToStartAndWaitsForAKey) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the
    // directory it is to prepare as its argument.
    void (*prepare)(const AlMailDir&);
  };
  const Case cases[] = {
      {"no mailbox directory", [](const AlMailDir& d) { std::filesystem::remove_all(d.mailbox()); }},
      {"no profile", [](const AlMailDir& d) { d.write_box("default.box", "Inbox", {}); }},
      {"no default.box", [](const AlMailDir& d) { d.write_profile({}); }},
      {"a box file named by the profile is missing",
       [](const AlMailDir& d) {
         d.write_profile({"gone.box"});
         d.write_box("default.box", "Inbox", {});
       }},
      {"a box file of one line",
       [](const AlMailDir& d) {
         d.write_profile({});
         d.write("mailbox/default.box", "[Box]\r\n");
       }},
      {"a UserBox line without =",
       [](const AlMailDir& d) {
         d.write("mailbox/almail.prf", "UserBox\r\n");
         d.write_box("default.box", "Inbox", {});
       }},
      {"a box file name with a directory part",
       [](const AlMailDir& d) {
         d.write_profile({"..\\outside.box"});
         d.write_box("default.box", "Inbox", {});
         // The file exists where the name points, so it is the directory part that is refused, not
         // a missing file.
         d.write("outside.box", crlf_lines({"[Box]", "Title=Outside", "[Mails]"}));
       }},
      {"51 folders",
       [](const AlMailDir& d) {
         // Repeated names count as separate folders, so one a.box is enough to go over the limit.
         std::vector<std::string> boxes(51, "a.box");
         d.write_profile(boxes);
         d.write_box("default.box", "Inbox", {});
         d.write_box("a.box", "A", {});
       }},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    c.prepare(dir);
    // The "x" is the key that the message waits for.
    RunResult r = dir.run("x");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, wrong_place) << c.what << "\n" << utf8(r.out);
  }
}

/// Standard error without the CR that the Windows build puts before LF.
std::string error_lines(const RunResult& r) {
  std::string lines;
  for (char c : r.err)
    if (c != '\r') lines += c;
  return lines;
}

TEST(WrongPlace, StandardErrorNamesTheFileAndTheCause) {
  const std::string separator = running_under_runner() ? "\\" : "/";
  const std::string a_box = crlf_lines({"[Box]", "Title=A", "[Mails]"});
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> profile;  // its box files; none without one
    std::map<std::string, std::string> files;          // written beside default.box
    std::string file;                                  // below mailbox/
    std::string cause;
  };
  // The file named is the one at fault: a missing or LF-ended box file is named itself, while a
  // directory part or one folder too many is put down to almail.prf, which lists them. Control
  // bytes are shown as a caret and the character 0x40 higher: 0x1b as ^[ and 0x07 as ^G.
  const Case cases[] = {
      {"a missing box file", {{"archive.box"}}, {}, "archive.box", "ファイルが見つかりません"},
      {"a profile name whose case differs from the file's", {{"Archive.box"}}, {{"mailbox/archive.box", a_box}},
       "Archive.box", "ファイルが見つかりません"},
      {"a box file with LF line ends", {{"lf.box"}}, {{"mailbox/lf.box", "[Box]\nTitle=LF\n[Mails]\n"}}, "lf.box",
       "ファイルが途中で終わっています (lines end in LF, not CR LF: copied in text mode?)"},
      {"no profile", std::nullopt, {}, "almail.prf", "ファイルが見つかりません"},
      {"a box file name with a directory part", {{"..\\outside.box"}}, {}, "almail.prf",
       "ファイル名かパスが正しくありません"},
      {"51 folders", std::vector<std::string>(51, "a.box"), {{"mailbox/a.box", a_box}}, "almail.prf",
       "扱える数を超えました（フォルダは 50 個まで、削除は [Mails] までが 100 行まで）"},
      {"a box file name holding control bytes, shown as carets", {{"\x1b]0;x\x07.box"}}, {}, "^[]0;x^G.box",
       "ファイル名かパスが正しくありません"},
  };
  auto prepare = [](const AlMailDir& dir, const Case& c) {
    // No profile at all differs from an empty one: with std::nullopt almail.prf is not written,
    // which is the "no profile" case.
    if (c.profile) dir.write_profile(*c.profile);
    dir.write_box("default.box", "Inbox", {});
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
  };
  for (const Case& c : cases) {
    // A file system that ignores case finds the file whatever the profile says.
    if (c.file == "Archive.box" && running_under_runner()) continue;
    AlMailDir dir;
    prepare(dir, c);
    RunResult r = dir.run("x");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, wrong_place) << c.what;
    EXPECT_EQ(error_lines(r), sjis("mail2ren: mailbox" + separator + c.file + ": " + c.cause + "\n"))
        << c.what << "\n" << utf8(r.err);
  }

  // In a UTF-8 locale the line is UTF-8, as the dialogue is.
  if (running_under_runner()) return;
  AlMailDir dir;
  prepare(dir, cases[0]);
  RunResult r = dir.run("x", with_env("LC_ALL", "C.UTF-8"));
  // The expected text is the plain source literal, without sjis. The "/" can be fixed because runs
  // under the runner have returned above.
  EXPECT_EQ(r.err, "mail2ren: mailbox/archive.box: ファイルが見つかりません\n");
}

TEST(WrongPlace, FiftyFoldersAreTheMost) {
  AlMailDir dir;
  dir.write_profile(std::vector<std::string>(50, "a.box"));
  dir.write_box("default.box", "Inbox", {});
  dir.write_box("a.box", "A", {});
  RunResult r = dir.run("99\n");
  EXPECT_EQ(r.status, 0);
  // The limit counts the profile's entries and not folder 0, so the menu runs from 0 to 50.
  EXPECT_NE(r.out.find("50 A"), std::string::npos);
}

TEST(WrongPlace, ABoxFileGoneBeforeTheFirstPassTakesTheSamePath) {
  AlMailDir dir;
  write_four_folders(dir);
  // The box file is read at start-up for its title and removed while the
  // menu waits for the number.
  RunOptions options;
  // The file is removed when the prompt appears and before the answer is sent, so the start-up
  // check has passed by then. "1" chooses the folder whose box file is gone, and "x" is the key
  // for the message.
  options.turns = {{folder_prompt, [&](int) { std::filesystem::remove(dir.mailbox() / "a.box"); }, "1\nx"}};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 1);
  // Only the end is compared, since the banner and the menu were already printed before the
  // failure.
  EXPECT_EQ(r.out.substr(r.out.size() - wrong_place.size()), wrong_place);
  EXPECT_EQ(error_lines(r), sjis("mail2ren: mailbox") + (running_under_runner() ? "\\" : "/") +
                                sjis("a.box: ファイルが見つかりません\n"));
}

}  // namespace
}  // namespace mail2ren::e2e
