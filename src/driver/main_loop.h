#pragma once
// The dialogue's top level: the folder menu, pass after pass.

#include "platform/file_system.h"
#include "platform/terminal.h"

namespace mail2ren {

/// Runs the dialogue on `terminal` over `file_system`, in the working
/// directory, until the user ends it or it fails; returns the exit status.
int main_loop(Terminal& terminal, FileSystem& file_system);

/// The program: command-line options, then the dialogue on the console.
int run_program(int argc, char** argv);

}  // namespace mail2ren
