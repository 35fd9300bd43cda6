#include "driver/purge.h"

#include "text/bytes.h"

namespace mail2ren {
namespace {

constexpr std::string_view purge_question =  // >のフォルダのメールを削除しますか(y/n/e)? 
    ">\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x83\x81\x81[\x83\x8B\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC"
    "\x82\xB7\x82\xA9(y/n/e)? ";

}  // namespace

PurgeAnswer offer_purge(Console& console, const Folder& folder) {
  console.discard_typeahead();  // a key typed during the conversion is no answer
  for (;;) {
    console.console_print("", true);
    console.beep();
    console.console_print("<");
    console.console_print(folder.title);
    console.console_print(purge_question);
    const unsigned char key = ascii_upper(SjisString(1, static_cast<char>(console.read_key())))[0];
    if (key == 'E') return {PurgeChoice::keep, PassEnd::end_of_system};
    if (key == 'N') return {PurgeChoice::keep, PassEnd::next_pass};
    if (key == 'Y') break;
  }
  console.console_print("", true);
  return {PurgeChoice::purge, PassEnd::next_pass};
}

}  // namespace mail2ren
