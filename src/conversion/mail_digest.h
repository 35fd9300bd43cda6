#pragma once
// The digests that decide which mails a purge may delete, in one place: the
// converted set and the purge's look at what a box file lists must agree on
// them, or a mail could count as converted in one and unlisted in the other.

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace mail2ren {

/// Bytes as a number, to tell whether two readings hold the same: other
/// bytes give the same one about once in 2^64.
std::uint64_t digest_of_bytes(std::string_view bytes);

/// A message name as a number: the same name always gives the same digest,
/// two names the same one about once in 2^64.
std::uint64_t digest_of_name(std::string_view message_name);

/// What a line part that is no entry lists, told apart from every message
/// name: never equal to digest_of_name() of the same bytes.
std::uint64_t digest_of_other_text(std::string_view text);

/// A message file as it stood: every part of its identity that tells it
/// from another file or from itself changed.
std::uint64_t digest_of_file(const FileIdentity& id);

}  // namespace mail2ren
