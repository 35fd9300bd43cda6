#include "driver/dropped_folder.h"

#include <string_view>

#include "store/mailbox.h"

namespace mail2ren {
namespace {

constexpr std::size_t none = std::string_view::npos;

// "mailbox の一つ上のフォルダで始めます: "
constexpr std::string_view note_start =
    "mailbox \x82\xCC\x88\xEA\x82\xC2\x8F\xE3\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xC5\x8En\x82\xDF\x82\xDC\x82\xB7: ";

bool is_separator(char c) { return c == '\\' || c == '/'; }

/// The last "\" or "/" that is a character of its own (0x5C is also the
/// second byte of many double-byte characters).
std::size_t last_separator(std::string_view path) {
  std::size_t found = none;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_lead_byte(static_cast<unsigned char>(path[i]))) {
      ++i;
    } else if (is_separator(path[i])) {
      found = i;
    }
  }
  return found;
}

bool is_drive(std::string_view path) {
  return path.size() == 2 && path[1] == ':' && !is_lead_byte(static_cast<unsigned char>(path[0]));
}

/// "\" or "C:\": a root, whose separator is the whole of its name.
bool is_root(std::string_view path) {
  return (path.size() == 1 && is_separator(path[0])) || (path.size() == 3 && is_drive(path.substr(0, 2)) && is_separator(path[2]));
}

/// The path without the separators after its last name ("work\" as "work").
std::string_view without_trailing_separators(std::string_view path) {
  while (!path.empty() && !is_root(path) && last_separator(path) == path.size() - 1) path.remove_suffix(1);
  return path;
}

struct Split {
  SjisString parent;
  std::string_view name;
};

/// The directory that holds the path's last name, and that name.
Split split(std::string_view path) {
  const std::size_t at = last_separator(path);
  if (at == none) {
    if (path.size() >= 2 && is_drive(path.substr(0, 2))) return {SjisString(path.substr(0, 2)), path.substr(2)};
    return {".", path};
  }
  std::string_view parent = path.substr(0, at);
  if (parent.empty() || is_drive(parent)) parent = path.substr(0, at + 1);  // the root itself
  return {SjisString(parent), path.substr(at + 1)};
}

bool is_directory(FileSystem& files, const SjisString& name) { return files.exists(name) && !files.is_regular_file(name); }

}  // namespace

std::optional<DroppedFolder> dropped_folder(const std::vector<SjisString>& words, FileSystem& files) {
  if (words.size() != 1) return std::nullopt;
  const std::string_view path = without_trailing_separators(words[0]);
  if (path.empty()) return std::nullopt;
  const SjisString given(path);
  const SjisString inside = given + (is_root(path) ? "" : "\\") + SjisString(mailbox::directory_name);
  if (is_directory(files, inside)) return DroppedFolder{given, ""};

  const Split last = split(path);
  SjisString above;
  if (same_file_name(last.name, mailbox::directory_name) && is_directory(files, given)) {
    above = last.parent;
  } else if (files.is_regular_file(given)) {
    const Split directory = split(last.parent);
    if (!same_file_name(directory.name, mailbox::directory_name)) return std::nullopt;
    above = directory.parent;
  } else {
    return std::nullopt;
  }
  return DroppedFolder{above, SjisString(note_start) + shown_file_name(above)};
}

}  // namespace mail2ren
