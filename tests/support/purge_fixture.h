#pragma once
// The AL-Mail directory that the purge's tests start from, on the in-memory
// file system: folder 1, "inbox", with its box file and message files.

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/in_place_counter.h"
#include "lines/line_files.h"
#include "conversion/converted_mails.h"
#include "store/catalogue.h"
#include "store/folder_purge.h"
#include "support/memory_file_system.h"
#include "support/scripted_terminal.h"

namespace mail2ren::testing {

/// The lines of inbox.box up to its mail list.
inline const std::string inbox_head = "[Box]\r\nTitle=inbox\r\n[Mails]\r\n";

/// The message file of a mail, "/"-separated.
inline std::string message_path(const std::string& name) { return "mailbox/" + name + ".wml"; }

/// A message file for each name.
inline void write_mails(MemoryFileSystem& fs, const std::vector<std::string>& names,
                        const std::string& headers = "") {
  for (const std::string& n : names) fs.write(message_path(n), "Subject: " + n + "\r\n" + headers + "\r\nbody\r\n");
}

/// The profile with folder 1, "inbox", its box file listing `entries` (the
/// lines after the mail list) and the inbox with nothing in it.
inline void lay_out_inbox(MemoryFileSystem& fs, const std::string& entries) {
  fs.write("mailbox/almail.prf", "UserBox=inbox.box\r\n");
  fs.write("mailbox/default.box", "[Box]\r\nTitle=Default\r\n[Mails]\r\n");
  fs.write("mailbox/inbox.box", inbox_head + entries);
}

/// Folder 1, "inbox", for one purge called directly.
struct PurgeMailbox {
  MemoryFileSystem fs;
  LineFiles files{fs};
  ScriptedTerminal terminal;
  Console console{terminal};
  Folder folder{"inbox.box", "inbox"};
  ConvertedMails converted;
  PurgePatience patience;

  static std::string path(const std::string& name) { return message_path(name); }
  void box(const std::string& bytes) { fs.write("mailbox/inbox.box", bytes); }
  std::string box() const { return fs.read("mailbox/inbox.box").value_or("<none>"); }
  void mails(const std::vector<std::string>& names) { write_mails(fs, names); }
  /// The mails converted, as the conversion records them: each message
  /// file as it stands now.
  void convert(const std::vector<std::string>& names) {
    for (const std::string& n : names) converted.add(n, fs.identity_of(path(n)));
    converted.seal();
  }
  PurgeOutcome purge() { return purge(patience); }
  PurgeOutcome purge(PurgePatience with) {
    InPlaceCounter counter(console);
    return purge_folder(files, folder, converted, counter, with);
  }
  std::vector<std::string> present(const std::vector<std::string>& names) const {
    std::vector<std::string> found;
    for (const std::string& n : names)
      if (fs.has(path(n))) found.push_back(n);
    return found;
  }
  /// Files in the mailbox that are replacements of the box file.
  std::vector<std::string> replacements() const {
    std::vector<std::string> found;
    for (const std::string& name : fs.file_names())
      if (name.find(".mail2ren-") != std::string::npos && name.ends_with(".tmp")) found.push_back(name);
    return found;
  }
};

}  // namespace mail2ren::testing
