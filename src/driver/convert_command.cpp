// mail2ren convert: the dialogue's passes for the named folders, without its
// questions: each folder is one pass as the dialogue makes it.

#include <optional>
#include <string>

#include "driver/card_file.h"
#include "driver/commands.h"
#include "driver/dry_run.h"
#include "driver/folder_pass.h"
#include "driver/language.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "store/box_reader.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// What a folder's summary line tells.
struct FolderSummary {
  SjisString label;
  SjisString card_file;  ///< as the platform spells it
  SjisString kept;       ///< the name an earlier card file was kept under; empty for none
  int converted = 0;
  int undated = 0;       ///< mails passed over for want of a readable date
  std::optional<int> deleted;
  std::optional<PurgeForecast> forecast;
};

SjisString japanese_summary(const FolderSummary& s) {
  constexpr std::string_view mails_to = " \x92\xCA\x82\xF0 ";                                //  通を
  constexpr std::string_view written = " \x82\xC9\x8F\x91\x82\xAB\x82\xDC\x82\xB5\x82\xBD";  //  に書きました
  constexpr std::string_view kept_1 = "\x81i\x88\xC8\x91O\x82\xCC ";                          // （以前の
  constexpr std::string_view kept_2 = " \x82\xCD ";                                            //  は
  constexpr std::string_view kept_3 =  //  として残しました）
      " \x82\xC6\x82\xB5\x82\xC4\x8E\x63\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81j";
  constexpr std::string_view undated_1 = "\x81i\x93\xFA\x95t\x82\xCC\x93\xC7\x82\xDF\x82\xC8\x82\xA2 ";  // （日付の読めない
  constexpr std::string_view undated_2 =  //  通は変換していません）
      " \x92\xCA\x82\xCD\x95\xCF\x8A\xB7\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81j";
  constexpr std::string_view comma = "\x81\x41";  // 、
  constexpr std::string_view deleted = " \x92\xCA\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD";  //  通を削除しました
  constexpr std::string_view to_delete = " \x92\xCA\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7";       //  通を削除します
  constexpr std::string_view changed_1 = "\x81i";  // （
  constexpr std::string_view changed_2 =  //  通はファイルが変換のあとで変わったので残します）
      " \x92\xCA\x82\xCD\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x95\xCF\x8A\xB7\x82\xCC\x82\xA0\x82\xC6\x82\xC5\x95\xCF"
      "\x82\xED\x82\xC1\x82\xBD\x82\xCC\x82\xC5\x8E\x63\x82\xB5\x82\xDC\x82\xB7\x81j";
  SjisString line = s.label + ": " + std::to_string(s.converted) + SjisString(mails_to) + caret_notation(s.card_file) +
                    SjisString(written);
  if (!s.kept.empty())
    line += SjisString(kept_1) + caret_notation(s.card_file) + SjisString(kept_2) + caret_notation(s.kept) +
            SjisString(kept_3);
  if (s.undated > 0) line += SjisString(undated_1) + std::to_string(s.undated) + SjisString(undated_2);
  if (s.deleted) line += SjisString(comma) + std::to_string(*s.deleted) + SjisString(deleted);
  if (s.forecast) {
    line += SjisString(comma) + std::to_string(s.forecast->deleted) + SjisString(to_delete);
    if (s.forecast->changed > 0) line += SjisString(changed_1) + std::to_string(s.forecast->changed) + SjisString(changed_2);
  }
  return line;
}

SjisString english_summary(const FolderSummary& s) {
  SjisString line = s.label + ": " + std::to_string(s.converted) + " mails written to " + caret_notation(s.card_file);
  if (!s.kept.empty()) line += " (the earlier " + caret_notation(s.card_file) + " kept as " + caret_notation(s.kept) + ")";
  if (s.undated > 0) line += " (" + std::to_string(s.undated) + " without a readable date not converted)";
  if (s.deleted) line += ", " + std::to_string(*s.deleted) + " deleted";
  if (s.forecast) {
    line += ", " + std::to_string(s.forecast->deleted) + " would be deleted";
    if (s.forecast->changed > 0) line += " (" + std::to_string(s.forecast->changed) + " kept: their files changed since)";
  }
  return line;
}

SjisString summary_line(const FolderSummary& summary, Language language) {
  return language == Language::japanese ? japanese_summary(summary) : english_summary(summary);
}

constexpr Words no_mail = {
    "\x83\x81\x81[\x83\x8B\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD",  // メールはありませんでした
    "no mail"};

/// How far a stopped pass got.
SjisString stop_line(const SjisString& label, int listed, int written, const SjisString& card_file, Language language) {
  if (language == Language::english)
    return "mail2ren: convert: stopped: " + std::to_string(written) + " of the " + std::to_string(listed) +
           " mails of " + label + " written to " + caret_notation(card_file) + " (it ends on a whole card)";
  constexpr std::string_view stopped = "\x92\xE2\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD: ";  // 停止しました:
  constexpr std::string_view of_folder = " \x82\xCC ";                                     //  の
  constexpr std::string_view mails_of = " \x92\xCA\x82\xCC\x82\xA4\x82\xBF ";               //  通のうち
  constexpr std::string_view mails_to = " \x92\xCA\x82\xF0 ";                               //  通を
  constexpr std::string_view written_whole =  //  に書きました（最後のカードまで完全です）
      " \x82\xC9\x8F\x91\x82\xAB\x82\xDC\x82\xB5\x82\xBD\x81i\x8D\xC5\x8C\xE3\x82\xCC\x83J\x81[\x83h"
      "\x82\xDC\x82\xC5\x8A\xAE\x91S\x82\xC5\x82\xB7\x81j";
  return "mail2ren: convert: " + SjisString(stopped) + label + SjisString(of_folder) + std::to_string(listed) +
         SjisString(mails_of) + std::to_string(written) + SjisString(mails_to) + caret_notation(card_file) +
         SjisString(written_whole);
}

/// The note on a card file whose directory is not there.
SjisString missing_directory_note(const SjisString& directory, Language language) {
  if (language == Language::english) return " (no directory " + shown_file_name(directory) + ")";
  constexpr std::string_view before = " \x81i\x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A ";  //  （ディレクトリ
  constexpr std::string_view after = " \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j";  //  がありません）
  return SjisString(before) + shown_file_name(directory) + SjisString(after);
}

CardFile open_pass_card_file_as_named(CommandContext& context, LineFiles& files, const Folder& folder, std::size_t pass);

/// The card file of the pass for the `pass`-th folder (0 first). As in the
/// dialogue, a card file named anew is created (an existing one kept
/// aside) and the passes after it append to it.
CardFile open_pass_card_file(CommandContext& context, LineFiles& files, const Folder& folder, std::size_t pass) {
  try {
    return open_pass_card_file_as_named(context, files, folder, pass);
  } catch (const Failure& failure) {
    // A name that is no file's on POSIX is most often one in a directory
    // that is not there.
    const SjisString name = failure.detail();
    const std::size_t slash = name.find_last_of("\\/");
    if (failure.number() != error::bad_file_name || slash == SjisString::npos || slash == 0) throw;
    const SjisString directory = name.substr(0, slash);
    if (context.files.file_exists(directory)) throw;
    raise_failure(error::bad_file_name, name + missing_directory_note(directory, context.output.language()));
  }
}

CardFile open_pass_card_file_as_named(CommandContext& context, LineFiles& files, const Folder& folder, std::size_t pass) {
  const CommandLine& line = context.line;
  if (line.target == CardTarget::append)
    return open_card_file(files, card_file_name_for(line.card_file), CardFileOpening::append);
  const SjisString name = card_file_name_for(
      line.target == CardTarget::per_folder ? split_card_file(folder.box_file_name) : line.card_file);
  const bool made_by_an_earlier_pass = line.target == CardTarget::new_file && pass > 0;
  return open_card_file(files, name,
                        made_by_an_earlier_pass ? CardFileOpening::continue_created : CardFileOpening::create);
}

}  // namespace

int run_convert(CommandContext& context) {
  CommandOutput& output = context.output;
  // A dry run's cards go nowhere: no file is made, kept aside or appended to.
  DiscardingFileSystem discarding;
  LineFiles nowhere(discarding);
  LineFiles& card_files = context.line.dry_run ? nowhere : context.files;
  for (std::size_t pass = 0; pass < context.chosen.size(); ++pass) {
    const int number = context.chosen[pass];
    const Folder& folder = context.folders[number];
    const SjisString label = folder_label(number, folder.title, folder.box_file_name);

    // The bar's total, read before the box file is opened for the pass.
    const bool split = context.line.target == CardTarget::per_folder;
    const int total = output.shows_progress() || split ? count_listed_mails(context.files, folder) : 0;
    if (split && total == 0) {
      // A card file of its own would hold nothing.
      output.result_line(label + ": " + SjisString(no_mail.in(output.language())));
      continue;
    }
    output.set_folder_at_hand(label);
    BoxReader box(context.files, folder);
    CardFile card = open_pass_card_file(context, card_files, folder, pass);
    const SjisString card_file = shown_file_name(card.cards.name());
    const SjisString kept = card.kept.empty() ? SjisString() : shown_file_name(card.kept);
    ProgressBar& progress = output.start_progress(label, total);
    PassResult result;
    std::optional<PurgeForecast> forecast;
    int undated = 0;
    MailFilter takes;
    if (context.line.before || context.line.from) {
      takes = [&](const HeaderRecord& record) {
        const std::optional<CalendarDate> day = card_date(record.jst_date);
        if (!day) {
          ++undated;
          return false;
        }
        return (!context.line.before || *day < *context.line.before) && (!context.line.from || *day >= *context.line.from);
      };
    }
    try {
      // The purge's count is not shown: the summary says what it did.
      result = run_folder_pass(context.files, folder, std::move(box), std::move(card),
                               PassDisplay{output.error_console(), progress, output.silent_console()},
                               [&](ConvertedMails& converted) {
                                 if (!context.line.dry_run) return context.line.purge ? PurgeChoice::purge : PurgeChoice::keep;
                                 if (context.line.purge) {
                                   converted.seal();
                                   forecast = forecast_purge(context.files, folder, converted);
                                 }
                                 return PurgeChoice::keep;
                               },
                               takes);
    } catch (const StopRequested&) {
      // How far it got, for whoever runs it again. A mail is counted as it
      // starts, and the stop is noticed between mails.
      const int listed = total > 0 || output.shows_progress() ? total : count_listed_mails(context.files, folder);
      output.error_line(stop_line(label, listed, progress.value(), card_file, output.language()));
      throw;
    }

    FolderSummary summary{label, card_file, kept, result.converted, undated, std::nullopt, forecast};
    if (result.purged) summary.deleted = result.deleted;
    output.set_folder_at_hand({});
    output.result_line(summary_line(summary, output.language()));
  }
  return 0;
}

}  // namespace mail2ren
