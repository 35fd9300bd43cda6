#pragma once
// The card text of one mail, as the 知子 card database imports it: "#S", the
// title line, keyword lines, the summary block, the body and "#E".

#include <initializer_list>
#include <string_view>

#include "conversion/header_record.h"

namespace mail2ren {

/// Where card lines go; each call is one line, its items joined, CR LF after.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void write_line(std::initializer_list<std::string_view> items) = 0;
};

/// Mark byte, title date, subject field of 35 bytes, name field of at most 17.
SjisString title_text(const HeaderRecord& record);
/// "#S" to the empty line before the body.
void write_record_head(const HeaderRecord& record, LineSink& sink);
/// "#E" and one empty line.
void write_record_tail(LineSink& sink);

}  // namespace mail2ren
