#include "conversion/mail_digest.h"

namespace mail2ren {
namespace {

/// Spreads every bit of `h` over the whole result; a bijection, so that
/// inputs that differ give digests that differ.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

/// FNV-1a over the bytes, with the length folded in.
std::uint64_t fnv(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h ^ text.size();
}

}  // namespace

std::uint64_t digest_of_bytes(std::string_view bytes) { return mix(fnv(bytes)); }

std::uint64_t BytesDigest::value() const { return mix(state_ ^ size_); }

std::uint64_t digest_of_name(std::string_view message_name) { return digest_of_bytes(message_name); }

std::uint64_t digest_of_other_text(std::string_view text) {
  // mix() is one to one: the constant keeps the two kinds apart for the
  // same bytes.
  return mix(fnv(text) ^ 0x9E3779B97F4A7C15ull);
}

std::uint64_t digest_of_file(const FileIdentity& id) {
  std::uint64_t h = mix(id.device + 0x9E3779B97F4A7C15ull);
  h = mix(h ^ id.file);
  h = mix(h ^ id.size);
  h = mix(h ^ static_cast<std::uint64_t>(id.modified));
  return mix(h ^ static_cast<std::uint64_t>(id.changed));
}

}  // namespace mail2ren
