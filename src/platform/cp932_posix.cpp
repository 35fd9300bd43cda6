#include "platform/cp932_posix.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cerrno>
#include <cstring>
#include <optional>

namespace mail2ren {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  /// Converts `in`; on a byte sequence that does not convert, appends
  /// `replacement` and skips one byte, or gives up when replacement is empty.
  bool convert(std::string_view in, std::string& out, std::string_view replacement) {
    out.clear();
    if (!usable()) {
      out.assign(in);
      return replacement.empty() ? in.empty() : true;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char chunk[1024];
    while (src_left > 0) {
      char* dst = chunk;
      size_t dst_left = sizeof chunk;
      size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(chunk, static_cast<size_t>(dst - chunk));
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      if (replacement.empty()) return false;
      out.append(replacement);  // EILSEQ, or EINVAL for an incomplete tail
      ++src;
      --src_left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t cd_;
};

Converter& to_utf8() {
  static Converter c("UTF-8", "CP932");
  return c;
}

Converter& from_utf8() {
  static Converter c("CP932", "UTF-8");
  return c;
}

}  // namespace

bool locale_is_utf8() {
  static const bool utf8 = [] {
    // The process keeps the "C" locale for everything else; the codeset is
    // asked of the environment's locale once and the old one put back.
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    bool result = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      const char* codeset = nl_langinfo(CODESET);
      result = codeset != nullptr &&
               (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return result;
  }();
  return utf8;
}

std::string cp932_to_utf8(std::string_view cp932) {
  std::string out;
  to_utf8().convert(cp932, out, "?");
  return out;
}

std::string utf8_to_cp932(std::string_view utf8) {
  std::string out;
  from_utf8().convert(utf8, out, "?");
  return out;
}

bool cp932_to_utf8_exact(std::string_view cp932, std::string& utf8) {
  return to_utf8().convert(cp932, utf8, {});
}

bool utf8_to_cp932_exact(std::string_view utf8, std::string& cp932) {
  return from_utf8().convert(utf8, cp932, {});
}

}  // namespace mail2ren
