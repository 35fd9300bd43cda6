#include "driver/target_file.h"

#include "text/display.h"
#include "platform/file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::string_view base_directory = ".\\";
constexpr std::string_view default_target = ".\\tomoko.ren";
constexpr std::string_view earlier_before = "\x88\xC8\x91O\x82\xCC ";  // 以前の
constexpr std::string_view earlier_kept_as = " \x82\xCD ";             //  は
constexpr std::string_view earlier_after =  //  として残しました
    " \x82\xC6\x82\xB5\x82\xC4\x8E\x63\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

constexpr std::string_view name_the_file =  // 知子テキスト書き込みファイルを指定してください。
    "\x92m\x8Eq\x83\x65\x83L\x83X\x83g\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x83t\x83@\x83\x43\x83\x8B\x82\xF0"
    "\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
constexpr std::string_view no_extension_first =  //     拡張子なし(.renを自動付加します)
    "    \x8Ag\x92\xA3\x8Eq\x82\xC8\x82\xB5(.ren\x82\xF0\x8E\xA9\x93\xAE\x95t\x89\xC1\x82\xB5\x82\xDC\x82\xB7)";
constexpr std::string_view no_extension_later =  //     拡張子なし(.renを自動付加)
    "    \x8Ag\x92\xA3\x8Eq\x82\xC8\x82\xB5(.ren\x82\xF0\x8E\xA9\x93\xAE\x95t\x89\xC1)";
constexpr std::string_view default_creates =  //     省略時は tomoko.ren をつくります。
    "    \x8F\xC8\x97\xAA\x8E\x9E\x82\xCD tomoko.ren \x82\xF0\x82\xC2\x82\xAD\x82\xE8\x82\xDC\x82\xB7\x81\x42";
constexpr std::string_view default_appends_before =  //     省略時は 
    "    \x8F\xC8\x97\xAA\x8E\x9E\x82\xCD ";
constexpr std::string_view default_appends_after =  // に追加します。
    "\x82\xC9\x92\xC7\x89\xC1\x82\xB5\x82\xDC\x82\xB7\x81\x42";
constexpr std::string_view full_path_hint =  //     ディレクトリを指定したい場合はフルパスでファイル名を指定してください。
    "    \x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xBD\x82\xA2\x8F\xEA\x8D\x87"
    "\x82\xCD\x83t\x83\x8B\x83p\x83X\x82\xC5\x83t\x83@\x83\x43\x83\x8B\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5"
    "\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
constexpr std::string_view file_name_prompt = "\x83t\x83@\x83\x43\x83\x8B\x96\xBC\x82\xCD? ";  // ファイル名は? 
constexpr std::string_view dot_refused =  // ファイルの指定が間違っています。入れ直してください。
    "\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x8Ew\x92\xE8\x82\xAA\x8A\xD4\x88\xE1\x82\xC1\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x81\x42\x93\xFC\x82\xEA\x92\xBC\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
constexpr std::string_view bad_name =  // ファイルの記述に間違いがあります。
    "\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x8BL\x8Fq\x82\xC9\x8A\xD4\x88\xE1\x82\xA2\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42";
constexpr std::string_view check_the_name =  // パスやファイル名をチェックしてください。
    "\x83p\x83X\x82\xE2\x83t\x83@\x83\x43\x83\x8B\x96\xBC\x82\xF0\x83`\x83\x46\x83\x62\x83N\x82\xB5\x82\xC4"
    "\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";

void show_instructions(Console& console, const SjisString& remembered) {
  console.console_print(name_the_file, true);
  console.console_print(remembered.empty() ? no_extension_first : no_extension_later, true);
  console.console_colour(6);
  if (remembered.empty())
    console.console_print(default_creates, true);
  else
    console.console_print(SjisString(default_appends_before) + remembered + SjisString(default_appends_after),
                          true);
  console.console_colour(7);
  console.console_print(full_path_hint, true);
}

}  // namespace

TargetChoice choose_target_file(Console& console, LineFiles& files, SjisString remembered) {
  for (;;) {
    console.console_print("", true);
    show_instructions(console, remembered);
    console.console_print("", true);
    console.console_colour(6);
    SjisString answer = console.read_line(file_name_prompt);
    console.console_colour(7);
    SjisString typed = trim_leading_spaces(answer);

    // Only the first "." counts, and one in the first byte is allowed (..\out).
    if (byte_find(1, typed, ".") > 1) {
      console.console_print(dot_refused, true);
      continue;
    }
    // Enter alone appends to the last file; a name creates its file.
    const bool appending = typed.empty() && !remembered.empty();
    if (!appending) remembered = typed.empty() ? SjisString(default_target) : target_name_for(typed);
    try {
      CardFile file =
          open_card_file(files, remembered, appending ? CardFileOpening::append : CardFileOpening::create);
      if (!file.kept.empty()) {
        // Named as the user named them: without the ".\" the dialogue put
        // before a bare name.
        const bool bare = !name_has_directory_part(typed);
        auto shown = [&](const SjisString& name) { return bare ? name.substr(base_directory.size()) : name; };
        console.console_print(SjisString(earlier_before) + shown(remembered) + SjisString(earlier_kept_as) +
                                  shown(file.kept) + SjisString(earlier_after),
                              true);
      }
      return TargetChoice{std::move(file), remembered};
    } catch (const Failure& failure) {
      if (appending || failure.number() != error::bad_file_name) throw;
      // The dialogue's words say only that the name is wrong; why goes to
      // standard error.
      console.flush();
      console.terminal().write_error_line("mail2ren: " + caret_notation(shown_file_name(failure.detail())) + ": " +
                                          error_message(failure.number()));
    }
    console.console_print("", true);
    remembered.clear();
    console.console_print(bad_name, true);
    console.console_print(check_the_name, true);
  }
}

}  // namespace mail2ren
