#pragma once
// The dialogue's question for the card-text file that a folder's records go to.

#include "console/console.h"
#include "driver/card_file.h"
#include "lines/line_files.h"

namespace mail2ren {

/// The card file of a pass, open, and its full name, to be remembered for
/// the next pass.
struct TargetChoice {
  CardFile file;
  SjisString name;
};

/// Asks for the target file and opens it: Enter alone appends to
/// `remembered`, the last pass's target (or creates .\tomoko.ren when there
/// is none); a typed name gets ".\" when it has no directory part, and
/// always ".ren". An existing file of the name to be created is kept under
/// the first free kept_card_file_name, and a new one is made. A name the
/// file system refuses is told and asked again, with nothing remembered.
TargetChoice choose_target_file(Console& console, LineFiles& files, SjisString remembered);

}  // namespace mail2ren
