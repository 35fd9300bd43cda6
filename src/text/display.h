#pragma once
// Text on its way to a screen. Mail headers, folder titles and typed names
// may hold bytes that a terminal takes as commands (ESC starts a sequence
// that can clear the screen or retitle the window); they are shown instead
// as caret pairs, the way terminals echo control keys. Shift-JIS never uses
// these byte values as the second byte of a character, so the rule works
// byte by byte.

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// True for the bytes a terminal acts on instead of showing: 0..31 and 127.
constexpr bool is_control_byte(unsigned char b) { return b < 0x20 || b == 0x7F; }

/// True when s holds a control byte.
bool has_control_bytes(std::string_view s);

/// s with every control byte as a caret pair of two printable bytes: "^@"
/// for NUL, "^A".."^Z", "^[" for ESC, "^\" "^]" "^^" "^_", "^?" for DEL.
/// Every other byte is kept as it is.
SjisString caret_notation(std::string_view s);

/// Bytes from a mail as the console may show them: every whole CP932
/// character as it is, and every byte that is none (a lead byte without its
/// trail byte, 0x80, 0xA0, 0xFD to 0xFF) as "<XX>" in hexadecimal, so that
/// no console meets a byte such as 0x9B, a terminal's CSI, in any encoding.
SjisString shown_mail_bytes(std::string_view s);

}  // namespace mail2ren
