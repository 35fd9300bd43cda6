#include "store/catalogue.h"

#include "text/bytes.h"
#include "platform/ending.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::string_view profile_name = "almail.prf";
constexpr std::string_view profile_folder_key = "UserBox";
constexpr std::string_view default_box = "default.box";
constexpr std::string_view title_key = "Title=";
constexpr std::string_view untitled = "\x96\xBC\x8F\xCC\x96\xA2\x90\xDD\x92\xE8";  // 名称未設定

constexpr std::string_view place_me_above_mailbox =  //  AL-Mail のmailbox の上のフォルダー（ディレクトリ）に
    " AL-Mail \x82\xCCmailbox \x82\xCC\x8F\xE3\x82\xCC\x83t\x83H\x83\x8B\x83_\x81[\x81i\x83\x66\x83\x42"
    "\x83\x8C\x83N\x83g\x83\x8A\x81j\x82\xC9";
constexpr std::string_view then_use_me =  //  このプログラムを置いてから使ってください m(__)m
    " \x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x92u\x82\xA2\x82\xC4\x82\xA9\x82\xE7"
    "\x8Eg\x82\xC1\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2 m(__)m";
constexpr std::string_view press_a_key =  //            何かキーを押してください
    "           \x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";

/// The text after the first "=", or the whole line without one.
SjisString after_first_equals(std::string_view line) {
  int p = byte_find(1, line, "=");
  return byte_mid(line, p + 1, byte_length(line) - p);
}

}  // namespace

void build_folder_table(Session& session) {
  LineFiles& files = session.files;
  const SjisString directory(mailbox_directory);
  std::vector<Folder> folders(1, Folder{SjisString(default_box), {}});

  files.open_for_reading(file_number::box, directory + SjisString(profile_name));
  while (!files.at_end(file_number::box)) {
    SjisString line = files.read_text_line(file_number::box);
    if (byte_left(line, 7) != profile_folder_key) continue;
    // The table has room for 50 folders; a 51st has no entry.
    if (static_cast<int>(folders.size()) > Session::most_folders)
      raise_failure(error::out_of_range, line);
    SjisString box = after_first_equals(line);
    // A name with a directory part would read files outside the mailbox.
    if (!is_bare_file_name(box)) raise_failure(error::bad_file_name, box);
    folders.push_back(Folder{std::move(box), {}});
  }
  files.close_file(file_number::box);

  for (Folder& folder : folders) {
    files.open_for_reading(file_number::box, directory + folder.box_file_name);
    files.read_text_line(file_number::box);
    SjisString line = files.read_text_line(file_number::box);
    files.close_file(file_number::box);
    folder.title = byte_find(1, line, title_key) == 1 ? after_first_equals(line) : SjisString(untitled);
  }
  session.folders = std::move(folders);
}

void seek_mail_list(Session& session) {
  LineFiles& files = session.files;
  // The end test follows each read and comes before the comparison, so a
  // "[Mails]" line that ends the file means no mail, as a missing one does.
  for (;;) {
    SjisString line = files.read_text_line(file_number::box);
    if (files.at_end(file_number::box)) {
      session.no_mail = true;
      return;
    }
    if (line == mail_list_line) return;
  }
}

void take_catalogue_failure_path(Console& console) {
  console.console_print("", true);
  console.console_print("", true);
  console.console_colour(4);
  console.console_print(place_me_above_mailbox, true);
  console.console_print(then_use_me, true);
  console.console_colour(7);
  console.console_print("", true);
  console.console_print(press_a_key);
  console.read_key();
  throw SystemEnd{1};
}

}  // namespace mail2ren
