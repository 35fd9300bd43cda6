#include "text/failure.h"

#include <utility>

namespace mail2ren {

Failure::Failure(int number, std::string detail, std::source_location where)
    : std::runtime_error("error " + std::to_string(number)),
      number_(number),
      detail_(std::move(detail)),
      line_(where.line()) {}

void raise_failure(int number, std::string detail, std::source_location where) {
  throw Failure(number, std::move(detail), where);
}

std::string error_message(int number) {
  // CP932 bytes; written as escapes so that the source stays plain ASCII.
  switch (number) {
    case error::illegal_argument:  // データの形式が正しくありません
      return "\x83\x66\x81\x5B\x83\x5E\x82\xCC\x8C\x60\x8E\xAE\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    default:
      return {};
  }
}

}  // namespace mail2ren
