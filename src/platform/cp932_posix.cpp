#include "platform/cp932_posix.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <utility>

#include "text/bytes.h"

namespace mail2ren {
namespace {

/// The bytes of the character at `p` in `encoding`, so that one that does not
/// convert becomes one "?" and its second byte is never read as ASCII. A
/// byte that cannot continue the character is not part of it.
std::size_t character_length(ConsoleEncoding encoding, const char* p, std::size_t left) {
  const unsigned char b = static_cast<unsigned char>(*p);
  auto next = [&](std::size_t i) { return i < left ? static_cast<unsigned char>(p[i]) : 0; };
  switch (encoding) {
    case ConsoleEncoding::cp932: {
      const unsigned char t = next(1);
      return is_lead_byte(b) && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 2 : 1;
    }
    case ConsoleEncoding::utf8: {
      const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      std::size_t i = 1;
      while (i < n && (next(i) & 0xC0) == 0x80) ++i;
      return i;
    }
    case ConsoleEncoding::euc_jp: {
      const std::size_t n = b == 0x8F ? 3 : (b == 0x8E || b >= 0xA1) ? 2 : 1;
      std::size_t i = 1;
      while (i < n && next(i) >= 0xA1) ++i;
      return i;
    }
  }
  return 1;
}

class Converter {
 public:
  /// The first pair of (to, from) encoding names that the iconv knows.
  Converter(std::initializer_list<std::pair<const char*, const char*>> to_from) {
    for (const auto& [to, from] : to_from) {
      cd_ = iconv_open(to, from);
      if (usable()) break;
    }
  }
  ~Converter() {
    if (usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  /// Converts `in` (in `source` encoding); a character that does not convert
  /// becomes `replacement`, or the conversion gives up when replacement is
  /// empty.
  bool convert(std::string_view in, ConsoleEncoding source, std::string& out, std::string_view replacement) {
    // One conversion state for the process: file names are converted on
    // several threads at once during a purge's deletions.
    const std::lock_guard<std::mutex> hold(busy_);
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
      std::size_t skip = character_length(source, src, src_left);
      src += skip;
      src_left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  std::mutex busy_;
};

// glibc's plain EUC-JP lacks the CP932 extensions (circled digits, the NEC
// and IBM rows) and maps a few symbols oddly; EUC-JP-MS is the table made for
// this pair, where the iconv has it.
Converter& converter_from_cp932(ConsoleEncoding to) {
  static Converter utf8({{"UTF-8", "CP932"}});
  static Converter euc_jp({{"EUC-JP-MS", "CP932"}, {"EUC-JP", "CP932"}});
  return to == ConsoleEncoding::euc_jp ? euc_jp : utf8;
}

Converter& converter_to_cp932(ConsoleEncoding from) {
  static Converter utf8({{"CP932", "UTF-8"}});
  static Converter euc_jp({{"CP932", "EUC-JP-MS"}, {"CP932", "EUC-JP"}});
  return from == ConsoleEncoding::euc_jp ? euc_jp : utf8;
}

std::string_view environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

/// The codeset of the environment's locale when it can be set. The process
/// keeps the "C" locale for everything else: the locale is set, asked and
/// put back.
const std::optional<std::string>& environment_locale_codeset() {
  static const std::optional<std::string> codeset = []() -> std::optional<std::string> {
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::optional<std::string> result;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      const char* name = nl_langinfo(CODESET);
      result = name != nullptr ? name : "";
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return result;
  }();
  return codeset;
}

}  // namespace

EncodingSources locale_encoding_sources() {
  EncodingSources sources;
  const std::optional<std::string>& codeset = environment_locale_codeset();
  if (codeset) sources.locale_codeset = *codeset;
  sources.lc_all = environment_variable("LC_ALL");
  sources.lc_ctype = environment_variable("LC_CTYPE");
  sources.lang = environment_variable("LANG");
  return sources;
}

ConsoleEncodingChoice locale_encoding() {
  static const ConsoleEncodingChoice choice = *decide_console_encoding(locale_encoding_sources());
  return choice;
}

std::string cp932_to_encoding(std::string_view cp932, ConsoleEncoding to) {
  if (to == ConsoleEncoding::cp932) return std::string(cp932);
  std::string out;
  converter_from_cp932(to).convert(cp932, ConsoleEncoding::cp932, out, "?");
  return out;
}

std::string encoding_to_cp932(std::string_view text, ConsoleEncoding from) {
  if (from == ConsoleEncoding::cp932) return std::string(text);
  std::string out;
  converter_to_cp932(from).convert(text, from, out, "?");
  return out;
}

bool cp932_to_encoding_exact(std::string_view cp932, ConsoleEncoding to, std::string& out) {
  if (to == ConsoleEncoding::cp932) {
    out.assign(cp932);
    return true;
  }
  return converter_from_cp932(to).convert(cp932, ConsoleEncoding::cp932, out, {});
}

bool encoding_to_cp932_exact(std::string_view text, ConsoleEncoding from, std::string& cp932) {
  if (from == ConsoleEncoding::cp932) {
    cp932.assign(text);
    return true;
  }
  return converter_to_cp932(from).convert(text, from, cp932, {});
}

}  // namespace mail2ren
