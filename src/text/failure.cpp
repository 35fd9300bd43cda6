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

std::string refusal_detail(std::string_view name, Refusal why) {
  std::string reason;
  switch (why) {
    case Refusal::not_a_regular_file:  // 通常のファイルではありません
      reason = "\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
      break;
    case Refusal::purged_elsewhere:  // ほかの mail2ren がこのフォルダのメールを削除しています
      reason = "\x82\xD9\x82\xA9\x82\xCC mail2ren \x82\xAA\x82\xB1\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x83\x81\x81[\x83\x8B\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
      break;
    case Refusal::more_than_one_link:  // ボックスファイルにほかの名前（ハードリンク）があります
      reason = "\x83{\x83\x62\x83N\x83X\x83t\x83@\x83\x43\x83\x8B\x82\xC9\x82\xD9\x82\xA9\x82\xCC\x96\xBC\x91O\x81i\x83n\x81[\x83h\x83\x8A\x83\x93\x83N\x81j\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
      break;
    case Refusal::owner_not_kept:  // ボックスファイルの所有者とグループを保てません
      reason = "\x83{\x83\x62\x83N\x83X\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x8F\x8A\x97L\x8E\xD2\x82\xC6\x83O\x83\x8B\x81[\x83v\x82\xF0\x95\xDB\x82\xC4\x82\xDC\x82\xB9\x82\xF1";
      break;
    case Refusal::box_file_rewritten:  // ボックスファイルがほかのプログラムに書き換えられています
      reason = "\x83{\x83\x62\x83N\x83X\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x82\xD9\x82\xA9\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xC9\x8F\x91\x82\xAB\x8A\xB7\x82\xA6\x82\xE7\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
      break;
    case Refusal::cannot_lock:  // ボックスファイルをロックできません
      reason = "\x83{\x83\x62\x83N\x83X\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x83\x8D\x83\x62\x83N\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
      break;
  }
  return std::string(name) + ": " + reason;
}

}  // namespace mail2ren
