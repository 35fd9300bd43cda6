#pragma once
// What lives for the whole dialogue: the console, the folder table and the
// remembered target. Everything of one pass is handed from step to step.

#include "console/console.h"
#include "store/catalogue.h"

namespace mail2ren {

struct Session {
  Console& console;
  const FolderTable folders;
  /// The full name of the last target file; empty until one is settled.
  SjisString remembered_target;
};

/// How a pass of the dialogue ends.
enum class PassEnd { next_pass, end_of_system };

}  // namespace mail2ren
