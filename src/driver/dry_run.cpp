#include "driver/dry_run.h"

#include "store/box_reader.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// Takes every byte and keeps none.
class DiscardedFile final : public File {
 public:
  std::uint64_t size() override { return size_; }
  std::size_t read_some(char*, std::size_t) override { return 0; }
  void write_all(std::string_view bytes) override { size_ += bytes.size(); }
  std::uint64_t position() override { return size_; }
  void truncate(std::uint64_t size) override { size_ = size; }
  void sync() override {}
  FileIdentity identity() override { return {}; }
  void close() override {}
  std::size_t read_at(std::uint64_t, char*, std::size_t) override { return 0; }
  LockTry try_lock() override { return LockTry::taken; }
  void take_owner_and_mode(const FileIdentity&) override {}
  bool deny_writes() override { return true; }
  OpenElsewhere open_elsewhere() override { return OpenElsewhere::no; }

 private:
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<File> DiscardingFileSystem::open_for_reading(const SjisString& name) {
  raise_failure(error::file_not_found, name);
}
std::unique_ptr<File> DiscardingFileSystem::create_new_file(const SjisString&) {
  return std::make_unique<DiscardedFile>();
}
std::unique_ptr<File> DiscardingFileSystem::open_appending(const SjisString&) {
  return std::make_unique<DiscardedFile>();
}
std::unique_ptr<File> DiscardingFileSystem::create_replacement(const SjisString&) {
  return std::make_unique<DiscardedFile>();
}

PurgeForecast forecast_purge(LineFiles& files, const Folder& folder, const ConvertedMails& converted) {
  PurgeForecast forecast;
  BoxReader box(files, folder);
  if (!box.seek_mail_list()) return forecast;
  while (!box.at_end()) {
    const std::string_view line = box.next_entry_line();
    SjisString name;
    try {
      name = mailbox::parse_mail_entry(line).name;
    } catch (const Failure&) {
      continue;  // no mail of it was converted
    }
    if (!converted.contains(name)) continue;
    bool unchanged = false;
    try {
      unchanged = converted.unchanged(name, files.file_system().identity(mailbox::message_file_path(name)));
    } catch (const Failure&) {
      // Gone, or not to be looked at: a purge keeps it.
    }
    ++(unchanged ? forecast.deleted : forecast.changed);
  }
  box.close();
  return forecast;
}

}  // namespace mail2ren
