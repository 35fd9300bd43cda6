// AL-Mail's profile and box files from arbitrary bytes: the folder table,
// the seek to each mail list and the purge of each folder are compared with
// what the file rules give. A numbered failure is an allowed end, a crash or
// an undefined number never; where the files are good, no failure at all.
//
// Input: chunks separated by the two bytes FE FE: the profile, then
// default.box, then b1.box, b2.box, ... (at most 6 box files).

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "console/console.h"
#include "console/in_place_counter.h"
#include "fuzz_support.h"
#include "store/box_reader.h"
#include "store/catalogue.h"
#include "store/folder_purge.h"
#include "store/mailbox.h"
#include "support/memory_file_system.h"
#include "text/failure.h"

using namespace mail2ren;
using namespace mail2ren::fuzz;

namespace {

using mail2ren::testing::MemoryFileSystem;

const std::string untitled = "\x96\xBC\x8F\xCC\x96\xA2\x90\xDD\x92\xE8";  // 名称未設定
constexpr std::size_t most_boxes = 6;

/// A name the line files refuse as a file's: a wildcard or a control byte,
/// looked at byte by byte.
bool unusable_name(const std::string& name) {
  for (unsigned char b : name)
    if (b == '?' || b == '*' || b < 32) return true;
  return false;
}

struct ExpectedFolder {
  std::string box;
  std::string title;
};

/// The folder table by the catalogue's rules; nothing when a failure must
/// end the reading (which one is not predicted here).
std::optional<std::vector<ExpectedFolder>> expected_table(const MemoryFileSystem& fs, const std::string& profile) {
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
    if (f.box.size() + 10 > 255 || unusable_name(f.box) || !fs.has(path))
      return std::nullopt;
    std::string bytes = *fs.read(path);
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
  mailbox::EntryReading reading = mailbox::read_mail_entry(entry);
  if (reading.error == 0) return reading.entry.name;
  FUZZ_CHECK(reading.error == error::illegal_argument || reading.error == error::bad_file_name);
  return std::nullopt;
}

/// The purge of folder i: every other converted entry is taken as converted
/// in this pass, and its message file exists before the purge.
void check_purge(MemoryFileSystem& fs, LineFiles& files, const Folder& folder) {
  const std::string path = "mailbox/" + folder.box_file_name;
  const std::string before = *fs.read(path);
  std::optional<std::vector<std::string>> entries = expected_entries(before);
  // The dialogue asks to purge only a folder whose mails it has converted.
  if (!entries) return;

  // Only a mail whose message file the conversion could open was converted:
  // every other listed mail of the folder, here.
  ConvertedMails converted_mails;
  std::set<std::string> converted;
  std::map<std::string, int> conversions;  // how many entries of each name were converted
  if (entries) {
    for (std::size_t k = 0; k < entries->size(); k += 2) {
      std::optional<std::string> name = name_of((*entries)[k]);
      if (!name || name->size() + 14 > 255 || unusable_name(*name)) continue;
      // A mail listed twice is converted twice from the same file.
      if (!converted.count(*name)) fs.write("mailbox/" + *name + ".wml", "Subject: x\r\n\r\n");
      converted.insert(*name);
      ++conversions[*name];
      converted_mails.add(*name, fs.identity(mailbox::message_file_path(*name)));
    }
  }
  converted_mails.seal();
  const std::set<std::string>& message_files = converted;

  // The box file by the purge's rules: its very bytes, less each line of a
  // converted mail that certainly holds that one entry and no more (each
  // conversion of a name stands for one of its entries, in their order): a line
  // ended by CR LF, or by a lone CR that other bytes follow, without a lone
  // LF in it. A line ends at a CR (with its LF), at a 26 that is the file's
  // last byte, or at the end of the file; NUL bytes do not count for its text.
  const std::size_t size = before.size();
  const std::size_t text_limit = size > 0 && before[size - 1] == 26 ? size - 1 : size;
  struct RawLine {
    std::size_t end;       // after its line end
    std::size_t text_end;  // where its line end starts
    std::string text;      // without NUL bytes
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
    const bool converted_entry = name && conversions[*name] > 0;
    if (converted_entry) --conversions[*name];
    if (ended && line.text.find('\n') == std::string::npos && converted_entry) {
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
    ScriptedTerminal terminal;
    Console console(terminal);
    InPlaceCounter counter(console);
    // A box file without "[Mails]" looks like one being rewritten, and one
    // that may be unfinished is trusted only once it has stood for a while:
    // the fuzzer does not wait for either, and a purge that gives up must
    // leave everything as it was.
    purge_folder(files, folder, converted_mails, counter,
                 PurgePatience{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
  } catch (const Failure& f) {
    failure = f.number();
  }
  const std::string after = fs.read(path).value_or("<missing>");
  // No replacement of the box file is left behind, whatever happened.
  for (const std::string& name : fs.file_names())
    FUZZ_CHECK(name.rfind(path + ".mail2ren-", 0) != 0);
  if (too_long) {
    // The 101st line up to "[Mails]" ends the purge before anything changes.
    FUZZ_CHECK_EQ(failure, error::out_of_range);
    FUZZ_CHECK_EQ(after, before);
    for (const std::string& name : message_files) FUZZ_CHECK(fs.has("mailbox/" + name + ".wml"));
    return;
  }
  if (failure == error::access_denied) {
    // The purge gave up on a box file that looked rewritten (no "[Mails]")
    // or unfinished (a last line without its line end) before it settled,
    // which here is a moment: nothing has changed.
    FUZZ_CHECK_EQ(after, before);
    for (const std::string& name : message_files) FUZZ_CHECK(fs.has("mailbox/" + name + ".wml"));
    return;
  }
  // A box file without "[Mails]" is never taken for a settled one.
  FUZZ_CHECK(mail_list);
  FUZZ_CHECK_EQ(failure, 0);
  if (!doomed) {
    FUZZ_CHECK_EQ(after, before);
    for (const std::string& name : message_files) FUZZ_CHECK(fs.has("mailbox/" + name + ".wml"));
    return;
  }
  FUZZ_CHECK_EQ(after, expected);
  // A converted mail's file goes unless a kept line still lists it.
  for (const std::string& name : message_files)
    FUZZ_CHECK_EQ(fs.has("mailbox/" + name + ".wml"), still_listed.count(name) > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> chunks;
  for (;;) {
    std::size_t p = input.find("\xFE\xFE");
    chunks.emplace_back(input.substr(0, p));
    if (p == std::string_view::npos || chunks.size() == most_boxes + 2) break;
    input.remove_prefix(p + 2);
  }
  MemoryFileSystem fs;
  fs.write("mailbox/almail.prf", chunks[0]);
  for (std::size_t k = 1; k < chunks.size(); ++k)
    fs.write(k == 1 ? std::string("mailbox/default.box") : "mailbox/b" + std::to_string(k - 1) + ".box", chunks[k]);

  std::optional<std::vector<ExpectedFolder>> expected = expected_table(fs, chunks[0]);
  LineFiles files(fs);
  FolderTable table;
  int failure = 0;
  try {
    table = build_folder_table(files);
  } catch (const Failure& f) {
    failure = f.number();
  }
  if (failure != 0) {
    FUZZ_CHECK(find_error(failure) != nullptr);
    FUZZ_CHECK(!expected.has_value());
    return 0;
  }
  FUZZ_CHECK(expected.has_value());
  FUZZ_CHECK_EQ(table.folders().size(), expected->size());
  for (std::size_t i = 0; i < expected->size(); ++i) {
    FUZZ_CHECK_EQ(table.folders()[i].box_file_name, (*expected)[i].box);
    FUZZ_CHECK_EQ(table.folders()[i].title, (*expected)[i].title);
  }

  for (const Folder& folder : table.folders()) {
    std::optional<std::vector<std::string>> entries = expected_entries(*fs.read("mailbox/" + folder.box_file_name));
    BoxReader reader(files, folder);
    FUZZ_CHECK_EQ(reader.seek_mail_list(), entries.has_value());
    if (entries) {
      std::vector<std::string> read;
      while (!reader.at_end()) read.emplace_back(reader.next_entry_line());
      FUZZ_CHECK_EQ(read, *entries);
    }
  }
  // A box file that several profile lines name is purged once: again, it
  // would only take time.
  std::set<std::string> purged;
  for (const Folder& folder : table.folders())
    if (purged.insert(folder.box_file_name).second) check_purge(fs, files, folder);
  return 0;
}
