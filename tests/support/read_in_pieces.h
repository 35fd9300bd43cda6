#pragma once
// Bytes handed out a few at a time, as a file read in short blocks would:
// every line end falls on a block's edge somewhere.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "store/box_file.h"

namespace mail2ren::testing {

/// The bytes, at most `most` at a time; they must outlive the reading.
inline ReadBytes a_few_at_a_time(std::string_view bytes, std::size_t most) {
  return [read = bytes_of(bytes), most](char* to, std::size_t n) { return read(to, std::min(n, most)); };
}

}  // namespace mail2ren::testing
