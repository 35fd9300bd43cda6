#pragma once
// The dialogue run on the in-memory file system with scripted answers.

#include <string>

#include "driver/main_loop.h"
#include "support/memory_file_system.h"
#include "support/scripted_terminal.h"

namespace mail2ren::testing {

struct DialogueRun {
  int status = -1;
  std::string output;  ///< the console's bytes, as ScriptedTerminal records them
};

/// A mailbox of one folder besides the inbox: "work.box" titled "Work"
/// listing two mails, and an inbox without mail.
inline void write_small_store(MemoryFileSystem& fs) {
  fs.write("mailbox/almail.prf", "[Main]\r\nUserBox1=work.box\r\n");
  fs.write("mailbox/default.box", "[Box]\r\nTitle=Inbox\r\n[Mails]\r\n");
  fs.write("mailbox/work.box", "[Box]\r\nTitle=Work\r\n[Mails]\r\nm1=C\r\nm2=R\r\n");
  fs.write("mailbox/m1.wml", "Subject: one\r\nFrom: A <a@x>\r\n\r\nbody one\r\n");
  fs.write("mailbox/m2.wml", "Subject: two\r\nFrom: B <b@x>\r\n\r\nbody two\r\n");
}

inline DialogueRun run_dialogue(MemoryFileSystem& fs, const std::string& input) {
  ScriptedTerminal terminal(input);
  DialogueRun run;
  run.status = main_loop(terminal, fs);
  run.output = terminal.output();
  return run;
}

inline bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace mail2ren::testing
