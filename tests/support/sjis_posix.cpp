#include <iconv.h>

#include <stdexcept>

#include "support/sjis.h"

namespace mail2ren::testing {
namespace {

enum class Unconvertible { fail, keep };

// UTF-8 takes at most three bytes for a CP932 character of one or two.
std::string convert(std::string_view in, const char* to, const char* from, Unconvertible unconvertible) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 in iconv");
  std::string source(in), out(in.size() * 3 + 8, '\0');
  char* src = source.data();
  char* dst = out.data();
  size_t src_left = source.size(), dst_left = out.size();
  while (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
    if (unconvertible == Unconvertible::fail) {
      iconv_close(cd);
      throw std::runtime_error("not convertible to CP932: " + source);
    }
    *dst++ = *src++;
    --src_left;
    --dst_left;
  }
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace

std::string sjis(std::string_view utf8) { return convert(utf8, "CP932", "UTF-8", Unconvertible::fail); }

std::string utf8(std::string_view cp932) { return convert(cp932, "UTF-8", "CP932", Unconvertible::keep); }

}  // namespace mail2ren::testing
