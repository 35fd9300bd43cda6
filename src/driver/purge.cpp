#include "driver/purge.h"

#include "console/in_place_counter.h"
#include "driver/target_file.h"
#include "store/folder_purge.h"

namespace mail2ren {
namespace {

constexpr std::string_view purge_question =  // >のフォルダのメールを削除しますか(y/n/e)? 
    ">\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x83\x81\x81[\x83\x8B\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC"
    "\x82\xB7\x82\xA9(y/n/e)? ";

}  // namespace

PassEnd offer_purge(Console& console, LineFiles& files, const Folder& folder, const ConvertedMails& converted,
                    TargetFile& target) {
  console.discard_typeahead();  // a key typed during the conversion is no answer
  for (;;) {
    console.console_print("", true);
    console.beep();
    console.console_print("<");
    console.console_print(folder.title);
    console.console_print(purge_question);
    const unsigned char key = ascii_upper(SjisString(1, static_cast<char>(console.read_key())))[0];
    if (key == 'E' || key == 'N') {
      target.cards.close();
      return key == 'E' ? PassEnd::end_of_system : PassEnd::next_pass;
    }
    if (key == 'Y') break;
  }
  console.console_print("", true);
  close_durably(files, target);
  InPlaceCounter counter(console);
  purge_folder(files, folder, converted, counter);
  return PassEnd::next_pass;
}

}  // namespace mail2ren
