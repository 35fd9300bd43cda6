#pragma once
// Header lines into the header record: nine names, whole and case-sensitive.

#include <string_view>

#include "conversion/date_normaliser.h"
#include "conversion/header_record.h"

namespace mail2ren {

/// Stores the value of one header line in the record; lines without a colon
/// or with another name change nothing.
void read_header_line(std::string_view line, HeaderRecord& record, std::string_view folder_title,
                      DateReports& reports);

}  // namespace mail2ren
