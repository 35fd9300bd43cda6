#pragma once
// Header lines into the header record: nine names, whole and case-sensitive.

#include <string_view>

#include "conversion/date_normaliser.h"
#include "conversion/header_record.h"
#include "lines/line_reader.h"

namespace mail2ren {

/// Stores the value of one header line in the record; lines without a colon
/// or with another name change nothing.
void read_header_line(std::string_view line, HeaderRecord& record, std::string_view folder_title,
                      DateReports& reports);

/// Reads the message's header, its lines up to the first empty one, into the
/// record: lines of 1 or 2 bytes are passed over, the others go through
/// read_header_line. False when the file ends before the empty line, with
/// every header line read.
bool read_header(LineReader& message, HeaderRecord& record, std::string_view folder_title, DateReports& reports);

}  // namespace mail2ren
