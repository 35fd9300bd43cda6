#include "driver/dry_run.h"

#include <algorithm>
#include <set>

#include "conversion/mail_digest.h"
#include "store/box_file.h"
#include "store/file_reading.h"
#include "store/mailbox.h"
#include "store/purge_plan.h"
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
  FileSystem& fs = files.file_system();
  const SjisString box_name = mailbox::box_file_path(folder.box_file_name);
  std::unique_ptr<File> box = fs.open_for_reading(box_name);
  // The purge's own plan of this reading: the forecast cannot tell of a line
  // or a file otherwise than the purge would decide it. A mail listed twice
  // is one file, deleted or kept once.
  std::set<SjisString> kept;
  const MessageFileLook look = [&](const SjisString& name, const ConvertedMail& mail) {
    MessageFile state = MessageFile::changed;
    try {
      if (digest_of_file(fs.identity(mailbox::message_file_path(name))) == mail.file) state = MessageFile::unchanged;
    } catch (const Failure& failure) {
      // A file not to be looked at is one a purge keeps.
      if (failure.number() == error::file_not_found) state = MessageFile::missing;
    }
    if (state != MessageFile::unchanged) kept.insert(name);
    return state;
  };
  std::set<SjisString> deleted;
  PlanOutput output;
  output.to_delete = [&](std::string_view name, const ConvertedMail&) { deleted.emplace(name); };
  const PurgePlan plan = plan_purge(reading_of(*box), box_name, converted, look, {}, output);
  box->close();
  // A file whose mail a kept line lists again stays, as in the purge.
  std::erase_if(deleted, [&](const SjisString& name) {
    return std::binary_search(plan.kept.begin(), plan.kept.end(), listing_of(name));
  });
  return {static_cast<int>(deleted.size()), static_cast<int>(kept.size())};
}

}  // namespace mail2ren
