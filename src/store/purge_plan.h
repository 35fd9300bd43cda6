#pragma once
// Which lines of a box file a purge removes and which message files it may
// then delete, worked out from one reading: pure, so that the rules are
// tested line by line without a file system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/converted_mails.h"
#include "store/box_file.h"
#include "text/bytes.h"
#include "text/failure.h"

namespace mail2ren {

/// Names one after another in one string: a list as long as a folder's
/// mails takes a few bytes a name more than the names, not a string each.
/// Each name's start is an `Offset`; a list whose names would not all fit
/// under its largest is error 7 (not enough memory), raised before the name
/// that does not fit is taken.
template <class Offset>
class BasicNameList {
 public:
  void push_back(std::string_view name) {
    if (name.size() > std::numeric_limits<Offset>::max() - bytes_.size()) raise_failure(error::out_of_memory);
    starts_.push_back(static_cast<Offset>(bytes_.size()));
    bytes_.append(name);
  }
  /// Room for `names` names of `bytes` bytes in all, made at once.
  void reserve(std::size_t names, std::size_t bytes) {
    starts_.reserve(names);
    bytes_.reserve(bytes);
  }
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? std::size_t{starts_[i + 1]} : bytes_.size();
    return std::string_view(bytes_).substr(starts_[i], end - starts_[i]);
  }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    const_iterator(const BasicNameList& list, std::size_t at) : list_(&list), at_(at) {}
    std::string_view operator*() const { return (*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
   private:
    const BasicNameList* list_;
    std::size_t at_;
  };
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }

 private:
  std::string bytes_;
  std::vector<Offset> starts_;
};

/// Four bytes a name besides the name: the names of one box file, which is
/// read whole, never come near 4 GiB.
using NameList = BasicNameList<std::uint32_t>;

/// What a converted mail's message file is now, beside the file converted.
enum class MessageFile : std::uint8_t { unchanged, changed, missing };

/// What becomes of one line of the mail list, and why a kept one stays.
enum class LineFate : std::uint8_t {
  removed,               ///< a converted mail's entry
  not_an_entry,          ///< no entry the conversion can have taken
  not_converted,         ///< the entry of a mail the pass did not convert
  file_changed,          ///< its message file is no longer the one converted
  may_hold_two_entries,  ///< it holds a lone LF, which a client may split at
  may_still_grow,        ///< the last line, without its line end yet
};

/// The new box file for one reading.
struct PurgePlan {
  BoxReading reading;
  std::string content;           ///< the reading minus the lines removed
  std::vector<LineFate> fates;   ///< one for each entry line of the reading
  bool removes_lines = false;
  /// The reading may have been taken while another program was writing the
  /// file: it does not list every converted mail, or its last line has no
  /// line end yet.
  bool may_be_unfinished = false;
  /// The reading has the mail list, and lists every mail that the earlier
  /// plan's kept lines list: one that lacks any was taken while another
  /// program rewrote the file.
  bool follows = false;
  std::vector<std::uint64_t> kept;  ///< what the kept entry lines list (listing_of), sorted
  /// The names of removed lines whose files are the converted ones, in the
  /// order of the lines.
  NameList to_delete;
};

/// Tells what the message file of a converted mail is now; `place` is the
/// converted set's place for the name.
using MessageFileLook = std::function<MessageFile(std::size_t place, const SjisString& name)>;

/// Every line of a converted mail goes unless its message file is no longer
/// the one converted, unless more than that one entry may stand in it (a
/// lone LF), and unless it may still be growing (the last line, without its
/// line end). A missing message file's line goes; its file is not deleted.
/// `earlier_kept` is an earlier plan's kept (empty for the first), which
/// the reading must list for the plan to follow it.
PurgePlan plan_purge(BoxReading reading, const ConvertedMails& converted, const MessageFileLook& look,
                     const std::vector<std::uint64_t>& earlier_kept = {});

}  // namespace mail2ren
