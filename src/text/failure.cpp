#include "text/failure.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

namespace mail2ren {

namespace {

// find_error relies on the order; a number twice would hide its second entry.
constexpr bool ascending_with_texts(std::span<const ErrorKind> kinds) {
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].message.empty() || kinds[i].name.empty()) return false;
    if (i > 0 && kinds[i - 1].number >= kinds[i].number) return false;
  }
  return true;
}
static_assert(ascending_with_texts(error_kinds));

}  // namespace

Failure::Failure(int number, std::string detail)
    : std::runtime_error("error " + std::to_string(number)), number_(number), detail_(std::move(detail)) {}

void Failure::locate(std::string_view file, unsigned line) {
  if (line_ != 0) return;
  file_ = file;
  line_ = line;
  if (detail_.empty()) detail_ = file;
}

void raise_failure(int number, std::string detail) { throw Failure(number, std::move(detail)); }

void raise_failure_at(int number, std::string_view file, unsigned line) {
  Failure failure(number, std::string(file));
  failure.locate(file, line);
  throw failure;
}

const ErrorKind* find_error(int number) {
  const auto found = std::lower_bound(std::begin(error_kinds), std::end(error_kinds), number,
                                      [](const ErrorKind& kind, int n) { return kind.number < n; });
  return found != std::end(error_kinds) && found->number == number ? found : nullptr;
}

std::string error_message(int number) {
  const ErrorKind* kind = find_error(number);
  return kind ? std::string(kind->message) : std::string();
}

std::string not_a_regular_file_detail(std::string_view name) {
  // 通常のファイルではありません
  return std::string(name) + ": " +
         "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
}

std::string another_writer_detail(std::string_view name) {
  // ほかのプログラムがカードファイルに書き込んでいます
  return std::string(name) + ": " +
         "\x82\xD9\x82\xA9\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xAA\x83J\x81[\x83h\x83t\x83@\x83\x43"
         "\x83\x8B\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xF1\x82\xC5\x82\xA2\x82\xDC\x82\xB7";
}

std::string cards_not_kept_detail(std::string_view name) {
  // カードファイルが書き込んだカードを保っていません
  return std::string(name) + ": " +
         "\x83J\x81[\x83h\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xF1\x82\xBE\x83J\x81[\x83h"
         "\x82\xF0\x95\xDB\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
}

}  // namespace mail2ren
