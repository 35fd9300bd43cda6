#include "text/numbers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

#include "text/failure.h"

namespace mail2ren {

namespace {

// The smallest magnitude that no longer rounds to a finite single-precision
// value (2^128 - 2^103); FLT_MAX itself and everything that rounds to it fit.
constexpr double single_overflow = 3.4028235677973366e38;

void check_single_range(double magnitude) {
  if (!(magnitude < single_overflow)) raise_failure(error::overflow);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_in_base(char c, int base) {
  int d = 99;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : -1;
}

// A number read from the front of a text: `end` is the offset just past it,
// `found` is false when no number stands there.
struct Scanned {
  double value = 0;
  std::size_t end = 0;
  bool found = false;
};

Scanned scan_radix(std::string_view s, std::size_t i, int base) {
  Scanned r;
  double value = 0;
  std::size_t j = i;
  for (int d; j < s.size() && (d = digit_in_base(s[j], base)) >= 0; ++j) {
    value = value * base + d;
    check_single_range(value);
  }
  if (j == i) return r;
  r.value = value;
  r.end = j;
  r.found = true;
  return r;
}

// The run of digits that starts at offset i (i at most s.size()).
std::string_view digits_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && is_digit(s[j])) ++j;
  return s.substr(i, j - i);
}

// The value of an exponent's digits. One too long to count stands at a power
// far beyond the digits that any text holds, yet far from the end of long long.
long long power_of_ten(std::string_view digits, bool negative) {
  long long power = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), power).ec == std::errc::result_out_of_range) {
    power = 1'000'000'000'000'000'000;
  }
  return negative ? -power : power;
}

// Whether integer.fraction times 10^power lies below 1 in magnitude, that is
// whether its first significant digit stands for a negative power of ten.
// A number without one is 0.
bool below_one(std::string_view integer, std::string_view fraction, long long power) {
  const std::size_t lead = integer.find_first_not_of('0');
  if (lead != std::string_view::npos) return static_cast<long long>(integer.size() - lead) - 1 + power < 0;
  const std::size_t first = fraction.find_first_not_of('0');
  return first == std::string_view::npos || power - static_cast<long long>(first) - 1 < 0;
}

// Reads [sign] digits [. digits] [exponent] from offset i. The number stops
// at the first byte that cannot continue it, a space included; an exponent
// marker without digits is not part of it.
Scanned scan_decimal(std::string_view s, std::size_t i) {
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  const std::string_view integer = digits_at(s, i);
  std::size_t j = i + integer.size();
  const bool point = j < s.size() && s[j] == '.';
  const std::string_view fraction = point ? digits_at(s, j + 1) : std::string_view();
  if (integer.empty() && fraction.empty()) return {};  // "-x", "." or "-." alone
  if (point) j += 1 + fraction.size();

  std::string_view exponent_digits;
  bool negative_exponent = false;
  if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
    std::size_t k = j + 1;
    const bool signed_exponent = k < s.size() && (s[k] == '+' || s[k] == '-');
    exponent_digits = digits_at(s, k + signed_exponent);
    if (!exponent_digits.empty()) {
      negative_exponent = signed_exponent && s[k] == '-';
      j = k + signed_exponent + exponent_digits.size();
    }
  }

  // The number as from_chars reads it: no "+", "e" only.
  std::string text(integer);
  if (point) text.append(".").append(fraction);
  if (!exponent_digits.empty()) text.append(negative_exponent ? "e-" : "e").append(exponent_digits);

  double value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range) {
    // from_chars says this for a value too large to hold and for one too
    // small to hold, which is 0; only the first is 1 or more.
    if (!below_one(integer, fraction, power_of_ten(exponent_digits, negative_exponent))) {
      raise_failure(error::overflow);
    }
    value = 0;
  }
  check_single_range(std::fabs(value));
  return {negative ? -value : value, j, true};
}

Scanned scan_number(std::string_view s, std::size_t i) {
  if (i >= s.size()) return {};
  const char c = s[i];
  const char next = i + 1 < s.size() ? s[i + 1] : '\0';
  if (is_digit(c)) return scan_decimal(s, i);
  if ((c == '+' || c == '-') && (is_digit(next) || next == '.')) return scan_decimal(s, i);
  if (c == '.' && is_digit(next)) return scan_decimal(s, i);
  if (c == '&' && (next == 'H' || next == 'h')) return scan_radix(s, i + 2, 16);
  if (c == '&' && (next == 'O' || next == 'o')) return scan_radix(s, i + 2, 8);
  return {};
}

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

}  // namespace

SjisString number_to_text(double x, NumberKind kind) {
  if (x == 0) return " 0";
  const bool stored = kind == NumberKind::stored;
  const int precision = stored ? 6 : 15;

  // printf rounds to the significant digits and carries into the exponent
  // (999999.5 becomes 1.00000e+06), which decides the form below.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(x));
  const std::string_view printed(buffer);
  const std::size_t e_at = printed.find('e');
  if (e_at == std::string_view::npos) return SjisString(x < 0 ? "-" : " ") + buffer;  // inf, nan
  int exponent = 0;
  std::from_chars(printed.data() + e_at + 1 + (printed[e_at + 1] == '+'),
                  printed.data() + printed.size(), exponent);
  std::string digits;
  digits.push_back(printed[0]);
  digits.append(printed.substr(2, e_at - 2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  SjisString out(x < 0 ? "-" : " ");
  if (exponent < precision) {
    if (exponent < 0) {
      out.push_back('.');
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= integer_digits) {
        out += digits;
        out.append(integer_digits - digits.size(), '0');
      } else {
        out.append(digits, 0, integer_digits);
        out.push_back('.');
        out.append(digits, integer_digits);
      }
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back(stored ? 'E' : 'D');
  out.push_back(exponent < 0 ? '-' : '+');
  const std::string exponent_digits = std::to_string(std::abs(exponent));
  if (exponent_digits.size() < 2) out.push_back('0');
  out += exponent_digits;
  return out;
}

double text_to_number(std::string_view s) {
  const Scanned r = scan_number(s, skip_spaces(s, 0));
  return r.found && r.value != 0 ? r.value : 0.0;
}

bool parse_single_number(std::string_view s, double& value) {
  std::size_t last = s.size();
  while (last > 0 && s[last - 1] == ' ') --last;
  const Scanned r = scan_number(s.substr(0, last), skip_spaces(s, 0));
  if (!r.found || r.end != last) return false;
  value = r.value != 0 ? r.value : 0.0;
  return true;
}

int to_count(double x) {
  const double rounded = std::round(x);  // halves away from zero
  if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())) {
    raise_failure(error::overflow);
  }
  return static_cast<int>(rounded);
}

}  // namespace mail2ren
