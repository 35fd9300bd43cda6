#pragma once
// A dry run of convert: every mail read and converted as it would be, the
// cards going nowhere, nothing deleted.

#include "lines/line_files.h"
#include "conversion/converted_mails.h"
#include "platform/file_system.h"
#include "store/catalogue.h"

namespace mail2ren {

/// The file system of a dry run's card files: every name is free, and a file
/// made or appended to takes every byte and keeps none. Nothing of the disk
/// is touched through it.
class DiscardingFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open_for_reading(const SjisString& name) override;
  std::unique_ptr<File> create_replacement(const SjisString& name) override;
  bool replace(File&, const SjisString&, File&, const SjisString&) override { return true; }
  void rename_without_replacing(const SjisString&, const SjisString&) override {}
  void remove(const SjisString&) override {}
  bool exists(const SjisString&) override { return false; }
  bool is_regular_file(const SjisString&) override { return false; }
  FileIdentity identity(const SjisString&) override { return {}; }
  SjisString linked_file(const SjisString& name) override { return name; }
  void sync_directory_of(const SjisString&) override {}

 protected:
  std::unique_ptr<File> create_new_file(const SjisString& name) override;
  std::unique_ptr<File> open_appending(const SjisString& name) override;
};

/// What a purge of the folder would do with the mails a pass converted, as
/// their message files stand now.
struct PurgeForecast {
  /// Converted mails whose message files the purge would delete: listed
  /// on lines it removes, their files the very files converted.
  int deleted = 0;
  /// Converted mails whose message file is gone or has changed since.
  int changed = 0;
};

/// Reads the folder's box file as it stands and plans its purge by the
/// purge's own rules (plan_purge): how many converted mails' files it would
/// delete, and how many it would keep for their files. Changes nothing.
PurgeForecast forecast_purge(LineFiles& files, const Folder& folder, const ConvertedMails& converted);

}  // namespace mail2ren
