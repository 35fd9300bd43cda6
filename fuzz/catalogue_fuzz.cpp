// AL-Mail's profile and box files from arbitrary bytes: the folder table,
// the seek to each mail list and the purge of each folder are compared with
// what the file rules give. A numbered failure is an allowed end, a crash or
// an undefined number never; where the files are good, no failure at all.
//
// Input: chunks separated by the two bytes FE FE: the profile, then
// default.box, then b1.box, b2.box, ... (at most 6 box files).

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "conversion/convert_folder.h"
#include "store/catalogue.h"
#include "driver/purge.h"
#include "driver/session.h"
#include "fuzz_support.h"
#include "text/failure.h"

using namespace mail2ren;
using namespace mail2ren::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  return 0;
}

namespace {

const std::string untitled = "\x96\xBC\x8F\xCC\x96\xA2\x90\xDD\x92\xE8";  // 名称未設定
constexpr std::size_t most_boxes = 6;

struct ExpectedFolder {
  std::string box;
  std::string title;
};

/// The folder table by the catalogue's rules; nothing when a failure must
/// end the reading (which one is not predicted here).
std::optional<std::vector<ExpectedFolder>> expected_table(const std::string& profile) {
  std::vector<ExpectedFolder> folders{{"default.box", {}}};
  for (const std::string& line : reference_lines_until_at_end(profile)) {
    if (line.rfind("UserBox", 0) != 0) continue;
    if (folders.size() > 50) return std::nullopt;
    std::string box = line.substr(line.find('=') == std::string::npos ? 0 : line.find('=') + 1);
    if (!reference_bare_name(box)) return std::nullopt;
    folders.push_back({box, {}});
  }
  for (ExpectedFolder& f : folders) {
    std::string path = "mailbox/" + f.box;
    if (f.box.size() + 10 > 255 || f.box.find_first_of("?*") != std::string::npos || !is_regular_file(path))
      return std::nullopt;
    std::string bytes = *read_file(path);
    ReferenceReader r(bytes);
    if (!r.read_line()) return std::nullopt;
    std::optional<std::string> second = r.read_line();
    if (!second) return std::nullopt;
    f.title = second->rfind("Title=", 0) == 0 ? second->substr(6) : untitled;
  }
  return folders;
}

/// The entries after the "[Mails]" line, or nothing when the box has no
/// mail (no such line, or nothing after it).
std::optional<std::vector<std::string>> expected_entries(const std::string& bytes) {
  ReferenceReader r(bytes);
  for (;;) {
    std::optional<std::string> line = r.read_line();
    FUZZ_CHECK(line.has_value());  // the table was built, so the file has lines
    if (r.at_end()) return std::nullopt;
    if (*line == "[Mails]") break;
  }
  std::vector<std::string> entries;
  while (!r.at_end()) entries.push_back(*r.read_line());
  return entries;
}

std::optional<std::string> name_of(const std::string& entry) {
  try {
    return message_name_of(entry);
  } catch (const Failure& f) {
    FUZZ_CHECK(f.number() == error::illegal_argument || f.number() == error::bad_file_name);
    return std::nullopt;
  }
}

/// The purge of folder i: every other converted entry is taken as converted
/// in this pass, and its message file exists before the purge.
void check_purge(Session& session, int i) {
  session.chosen_folder = i;
  const std::string path = "mailbox/" + session.folder().box_file_name;
  const std::string before = *read_file(path);
  std::optional<std::vector<std::string>> entries = expected_entries(before);

  // Only a mail whose message file the conversion could open was converted:
  // every other listed mail of the folder, here.
  session.converted.clear();
  std::set<std::string> converted;
  if (entries) {
    for (std::size_t k = 0; k < entries->size(); k += 2) {
      std::optional<std::string> name = name_of((*entries)[k]);
      if (!name || name->size() + 14 > 255 || name->find_first_of("?*") != std::string::npos) continue;
      if (!try_write_file("mailbox/" + *name + ".wml", "Subject: x\r\n\r\n")) continue;
      converted.insert(*name);
      session.converted.add(*name);
    }
  }
  session.converted.seal();
  const std::set<std::string>& message_files = converted;

  // The box file by the purge's rules: its very bytes, less each line of a
  // converted mail that certainly holds that one entry and no more: a line
  // ended by CR LF, or by a lone CR that other bytes follow, without a lone
  // LF in it. A line ends at a CR (with its LF), at a 26 that is the file's
  // last byte, or at the end of the file; NUL bytes do not count for its text.
  const std::size_t size = before.size();
  const std::size_t text_limit = size > 0 && before[size - 1] == 26 ? size - 1 : size;
  struct RawLine {
    std::size_t end;        // after its line end
    std::size_t text_end;   // where its line end starts
    std::string text;       // without NUL bytes
  };
  auto raw_line = [&](std::size_t from) {
    RawLine line{from, from, {}};
    std::size_t i = from;
    while (i < text_limit && before[i] != '\r') {
      if (before[i] != '\0') line.text += before[i];
      ++i;
    }
    line.text_end = i;
    if (i < text_limit) {
      line.end = i + 1 < size && before[i + 1] == '\n' ? i + 2 : i + 1;
    } else {
      line.end = size;
    }
    return line;
  };
  std::string expected;
  std::set<std::string> still_listed;  // message names the kept lines list
  bool mail_list = false, too_long = false, doomed = false;
  std::size_t p = 0;
  for (int n = 1; p < size; ++n) {
    RawLine line = raw_line(p);
    if (n > 100) {
      too_long = true;
      break;
    }
    expected.append(before, p, line.end - p);
    p = line.end;
    if (line.text == "[Mails]") {
      mail_list = true;
      break;
    }
  }
  while (mail_list && p < size) {
    RawLine line = raw_line(p);
    const bool ended = line.text_end + 1 < size && before[line.text_end] == '\r';
    std::optional<std::string> name = name_of(line.text);
    if (ended && line.text.find('\n') == std::string::npos && name && converted.count(*name)) {
      doomed = true;
    } else {
      expected.append(before, p, line.end - p);
      // A lone LF may start another entry, as a mail client may read it.
      for (std::size_t from = 0;;) {
        const std::size_t lf = line.text.find('\n', from);
        const std::string part = line.text.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
        if (part.find('=') != std::string::npos) still_listed.insert(part.substr(0, part.find('=')));
        if (lf == std::string::npos) break;
        from = lf + 1;
      }
    }
    p = line.end;
  }

  int failure = 0;
  try {
    purge_folder(session);
  } catch (const Failure& f) {
    failure = f.number();
    session.files.close_all_files();
  }
  const std::string after = read_file(path).value_or("<missing>");
  // No replacement of the box file is left behind, whatever happened.
  for (const auto& entry : std::filesystem::directory_iterator("mailbox"))
    FUZZ_CHECK(entry.path().filename().string().rfind(session.folder().box_file_name + ".mail2ren-", 0) != 0);
  if (too_long || !mail_list) {
    // The 101st line up to "[Mails]" ends the purge before anything
    // changes; a box file without "[Mails]" is taken for one that another
    // program is rewriting, and after a while the purge gives up on it.
    FUZZ_CHECK_EQ(failure, too_long ? error::out_of_range : error::access_denied);
    FUZZ_CHECK_EQ(after, before);
    for (const std::string& name : message_files) FUZZ_CHECK(is_regular_file("mailbox/" + name + ".wml"));
    return;
  }
  FUZZ_CHECK_EQ(failure, 0);
  if (!doomed) {
    FUZZ_CHECK_EQ(after, before);
    for (const std::string& name : message_files) FUZZ_CHECK(is_regular_file("mailbox/" + name + ".wml"));
    return;
  }
  FUZZ_CHECK_EQ(after, expected);
  // A converted mail's file goes unless a kept line still lists it.
  for (const std::string& name : message_files)
    FUZZ_CHECK_EQ(is_regular_file("mailbox/" + name + ".wml"), still_listed.count(name) > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  clear_scratch_directory();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> chunks;
  for (;;) {
    std::size_t p = input.find("\xFE\xFE");
    chunks.emplace_back(input.substr(0, p));
    if (p == std::string_view::npos || chunks.size() == most_boxes + 2) break;
    input.remove_prefix(p + 2);
  }
  write_file("mailbox/almail.prf", chunks[0]);
  for (std::size_t k = 1; k < chunks.size(); ++k)
    write_file(k == 1 ? std::string("mailbox/default.box") : "mailbox/b" + std::to_string(k - 1) + ".box", chunks[k]);

  std::optional<std::vector<ExpectedFolder>> expected = expected_table(chunks[0]);
  ScriptedTerminal terminal("x");
  Session session(terminal);
  int failure = 0;
  try {
    build_folder_table(session);
  } catch (const Failure& f) {
    failure = f.number();
  }
  session.files.close_all_files();
  if (failure != 0) {
    FUZZ_CHECK(is_defined_error(failure));
    FUZZ_CHECK(!expected.has_value());
    return 0;
  }
  FUZZ_CHECK(expected.has_value());
  FUZZ_CHECK_EQ(session.folders.size(), expected->size());
  for (std::size_t i = 0; i < expected->size(); ++i) {
    FUZZ_CHECK_EQ(session.folders[i].box_file_name, (*expected)[i].box);
    FUZZ_CHECK_EQ(session.folders[i].title, (*expected)[i].title);
  }

  for (int i = 0; i <= session.highest_folder(); ++i) {
    session.chosen_folder = i;
    session.no_mail = false;
    std::optional<std::vector<std::string>> entries = expected_entries(*read_file("mailbox/" + session.folder().box_file_name));
    session.files.open_for_reading(file_number::box, session.box_file_path());
    seek_mail_list(session);
    FUZZ_CHECK_EQ(session.no_mail, !entries.has_value());
    if (entries) {
      std::vector<std::string> read;
      while (!session.files.at_end(file_number::box)) read.push_back(session.files.read_text_line(file_number::box));
      FUZZ_CHECK_EQ(read, *entries);
    }
    session.files.close_all_files();
  }
  for (int i = 0; i <= session.highest_folder(); ++i) check_purge(session, i);
  return 0;
}
