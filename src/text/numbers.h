#pragma once
// Numbers as the dialogue and the dates see them: single-precision values with
// a BASIC-like text form (" 7", "-12", " .5").

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// How a value came about decides how many digits its text shows.
enum class NumberKind {
  stored,      ///< held in a variable: single precision, 6 significant digits
  expression,  ///< immediate result of arithmetic: 15 significant digits
};

/// " 0" for zero, otherwise one space or "-", then the digits; exponent form
/// ("E"/"D") once the value needs more digits than its kind shows.
SjisString number_to_text(double x, NumberKind kind = NumberKind::stored);

/// The value of the number at the start of s (leading spaces skipped; "&H" and
/// "&O" prefixes read hexadecimal and octal); 0 when s holds no number.
/// A value too large for single precision raises 6.
double text_to_number(std::string_view s);

/// True when s, without surrounding spaces, is one whole number and nothing
/// else; `value` then receives it.
bool parse_single_number(std::string_view s, double& value);

/// A number used as a count, length, position or index: rounded to the nearest
/// integer, halves away from zero. Outside the 32-bit range raises 6.
int to_count(double x);

}  // namespace mail2ren
