#include "driver/purge_notes.h"

#include <string>

#include "platform/file_system.h"

namespace mail2ren {

SjisString purge_stopped_line(const PurgeStopped& stop, Language language) {
  const std::string left = std::to_string(stop.files_left);
  if (language == Language::english)
    return "the purge of the folder " + stop.folder_title + " stopped; its next purge deletes the " + left +
           " message files left";
  // <title>のフォルダの削除を中断しました。残りのメールファイル N 個は、このフォルダの次の削除で削除されます
  return stop.folder_title +
         "\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x8D\xED\x8F\x9C\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5"
         "\x82\xBD\x81\x42\x8E\x63\x82\xE8\x82\xCC\x83\x81\x81[\x83\x8B\x83t\x83@\x83\x43\x83\x8B " +
         left +
         " \x8C\xC2\x82\xCD\x81\x41\x82\xB1\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x8E\x9F\x82\xCC\x8D\xED\x8F\x9C"
         "\x82\xC5\x8D\xED\x8F\x9C\x82\xB3\x82\xEA\x82\xDC\x82\xB7";
}

std::optional<SjisString> stopped_purge_note(LineFiles& files, const Folder& folder, Language language) {
  const std::optional<StoppedPurge> stopped = stopped_purge(files, folder);
  if (!stopped) return std::nullopt;
  constexpr Words unfinished = {
      // 中断した削除が残っています。このフォルダの次の削除で終わります
      "\x92\x86\x92\x66\x82\xB5\x82\xBD\x8D\xED\x8F\x9C\x82\xAA\x8E\x63\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7"
      "\x81\x42\x82\xB1\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x8E\x9F\x82\xCC\x8D\xED\x8F\x9C\x82\xC5\x8FI\x82\xED"
      "\x82\xE8\x82\xDC\x82\xB7",
      "a stopped purge is left; the folder's next purge finishes it"};
  constexpr Words unreadable = {
      // 中断した削除の記録を読めません
      "\x92\x86\x92\x66\x82\xB5\x82\xBD\x8D\xED\x8F\x9C\x82\xCC\x8B\x4C\x98\x5E\x82\xF0\x93\xC7\x82\xDF\x82\xDC"
      "\x82\xB9\x82\xF1",
      "the record of a stopped purge cannot be read"};
  return shown_file_name(stopped->journal) + ": " +
         SjisString((stopped->readable ? unfinished : unreadable).in(language));
}

}  // namespace mail2ren
