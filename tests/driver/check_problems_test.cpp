// check's words: every problem and every summary complete in both
// languages, Japanese where the console shows it, English otherwise.

#include "driver/check_problems.h"

#include <gtest/gtest.h>

#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(CheckProblems, EachCauseInBothLanguages) {
  struct Case {
    MailProblemKind kind;
    int number;
    const char* detail;
    const char* japanese;  // UTF-8
    const char* english;
  };
  const Case cases[] = {
      {MailProblemKind::no_equals, 0, "", "「=」がありません", "no \"=\" in the entry"},
      {MailProblemKind::not_a_bare_name, 0, "", "名前にディレクトリが含まれています", "the name has a directory in it"},
      {MailProblemKind::missing_file, 0, "", "メールのファイルがありません: m.wml", "no message file: m.wml"},
      {MailProblemKind::not_a_regular_file, 0, "", "普通のファイルではありません: m.wml", "not a regular file: m.wml"},
      {MailProblemKind::unreadable_file, error::access_denied, "",
       "メールのファイルを読めません: m.wml: アクセスが拒否されました（使用中か、権限がありません）",
       "the message file cannot be read: m.wml: access denied (in use, or no permission)"},
      {MailProblemKind::ends_inside_header, 0, "", "ヘッダーの途中でファイルが終わっています: m.wml",
       "the file ends inside the header: m.wml"},
      {MailProblemKind::lone_lf_in_entry, 0, "", "LF だけの改行があります", "a line break of LF alone"},
      {MailProblemKind::lone_lf_in_message, 3, "", "m.wml の 3 行目に LF だけの改行があります",
       "m.wml line 3 holds a line break of LF alone"},
      {MailProblemKind::lf_line_ends, 0, "", "m.wml: 行の終わりが CR LF でなく LF です: テキストモードでコピーしましたか?",
       "m.wml: lines end in LF, not CR LF: copied in text mode?"},
      {MailProblemKind::date_without_weekday, 0, "", "m.wml: Date に曜日がありません: カードの日付は 1997/07/04 12:34:56",
       "m.wml: the Date has no weekday: the card's date is 1997/07/04 12:34:56"},
      {MailProblemKind::unknown_month, 0, "Sept",
       "m.wml: Date の月名 Sept を知りません: カードの日付は 1997/07/04 12:34:56",
       "m.wml: the Date's month name Sept is unknown: the card's date is 1997/07/04 12:34:56"},
      {MailProblemKind::unknown_zone, 0, "EEST",
       "m.wml: Date の時間帯 EEST を知りません(日本時として扱います): カードの日付は 1997/07/04 12:34:56",
       "m.wml: the Date's zone EEST is unknown (taken as Japan time): the card's date is 1997/07/04 12:34:56"},
      {MailProblemKind::unreadable_date, 0, "", "m.wml: Date を読めません: カードの日付は 1997/07/04 12:34:56",
       "m.wml: the Date cannot be read: the card's date is 1997/07/04 12:34:56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    const MailProblem problem{c.kind, 5, "m=R", "m.wml", c.number, c.detail, "1997/07/04 12:34:56"};
    EXPECT_EQ(problem_cause(problem, Language::japanese), sjis(c.japanese));
    EXPECT_EQ(problem_cause(problem, Language::english), c.english);
  }
}

TEST(CheckProblems, TheSummaryInBothLanguages) {
  struct Case {
    int mails;
    std::size_t problems;
    const char* japanese;  // UTF-8
    const char* english;
  };
  const Case cases[] = {
      {3, 0, "1 <inbox> inbox.box: 3 通、問題なし", "1 <inbox> inbox.box: 3 mails, no problems"},
      {1, 1, "1 <inbox> inbox.box: 1 通、問題 1 件", "1 <inbox> inbox.box: 1 mail, 1 problem"},
      {0, 0, "1 <inbox> inbox.box: 0 通、問題なし", "1 <inbox> inbox.box: 0 mails, no problems"},
      {7, 6, "1 <inbox> inbox.box: 7 通、問題 6 件", "1 <inbox> inbox.box: 7 mails, 6 problems"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_summary("1 <inbox> inbox.box", c.mails, c.problems, Language::japanese), sjis(c.japanese));
    EXPECT_EQ(check_summary("1 <inbox> inbox.box", c.mails, c.problems, Language::english), c.english);
  }
}

}  // namespace
}  // namespace mail2ren
