// POSIX files as the purge needs them: only regular files opened, without
// waiting for a pipe; the purge's lock; replacing and renaming without
// replacing; links followed; owner and mode kept; who else holds a file.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "support/failures.h"
#include "support/temp_dir.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::error_of;
using testing::TempDir;

FileSystem& fs() { return real_file_system(); }

TEST(PosixFiles, OnlyRegularFilesAreOpenedAndNothingWaitsForAPipe) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.name("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.name("directory"));
  for (const std::string& name : {dir.name("pipe"), dir.name("directory"), std::string("/dev/null")}) {
    const auto start = std::chrono::steady_clock::now();
    for (bool appending : {false, true}) {
      try {
        if (appending)
          fs().open_for_appending(name);
        else
          fs().open_for_reading(name);
        ADD_FAILURE() << name << " was opened";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), error::access_denied) << name;
        EXPECT_EQ(f.detail(), not_a_regular_file_detail(name)) << name;
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
  }
}

// The identity the opening saw is the file's own as it stood then, not the
// identity of a file that later took its name or grew.
TEST(PosixFiles, TheIdentityWhenOpenedIsTheFilesAsItWasThen) {
  TempDir dir;
  dir.write("m.wml", "mail\r\n");
  std::unique_ptr<File> file = fs().open_for_reading(dir.name("m.wml"));
  const FileIdentity opened = file->identity_when_opened();
  EXPECT_TRUE(opened.same_file(fs().identity(dir.name("m.wml"))));
  EXPECT_EQ(opened.size, 6u);
  dir.write("m.wml", "a longer mail\r\n");  // written in place: the same file, grown
  EXPECT_EQ(file->identity_when_opened().size, 6u);
  EXPECT_EQ(file->identity().size, 15u);
}

// A reading of what is held in memory goes on from the position, moves it
// on, and gives the same bytes as a plain reading; a file asked to be read
// ahead reads the same.
TEST(PosixFiles, AReadingOfTheBytesHeldInMemoryReadsAsAPlainReadingDoes) {
  TempDir dir;
  dir.write("m.wml", "Subject: x\r\n\r\nbody\r\n");
  for (bool read_ahead : {false, true}) {
    std::unique_ptr<File> file = fs().open_for_reading(dir.name("m.wml"));
    if (read_ahead) file->start_reading();
    char buffer[64];
    std::string read;
    ASSERT_EQ(file->read_some(buffer, 3), 3u);
    read.append(buffer, 3);
    // Nothing when the file system cannot tell; then the plain reading.
    const std::optional<std::size_t> held = file->read_some_held(buffer, 9);
    const std::size_t got = held ? *held : file->read_some(buffer, 9);
    EXPECT_LE(got, 9u);
    read.append(buffer, got);
    for (std::size_t n; (n = file->read_some(buffer, sizeof buffer)) > 0;) read.append(buffer, n);
    EXPECT_EQ(read, "Subject: x\r\n\r\nbody\r\n") << read_ahead;
    const std::optional<std::size_t> at_end = file->read_some_held(buffer, 9);
    EXPECT_TRUE(!at_end || *at_end == 0u) << read_ahead;
  }
}

TEST(PosixFiles, ACardFileIsWrittenAtItsEndWhereverAnotherWriterLeftIt) {
  TempDir dir;
  dir.write("cards.ren", "old\x1A");
  std::unique_ptr<File> cards = fs().open_for_appending(dir.name("cards.ren"));
  EXPECT_EQ(cards->position(), 3u);
  // Another program appends (after the end-of-file mark, which therefore
  // stays): the cards go after its bytes, never over them.
  const int other = ::open(dir.name("cards.ren").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "X", 1), 1);
  ::close(other);
  cards->write_all("Y");
  cards->close();
  EXPECT_EQ(dir.read("cards.ren"), "old\x1AXY");
  // While the card file is open, no second opening takes its lock.
  std::unique_ptr<File> writer = fs().open_for_appending(dir.name("cards.ren"));
  EXPECT_EQ(fs().open_for_reading(dir.name("cards.ren"))->try_lock(), LockTry::held_elsewhere);
}

TEST(PosixFiles, AFileSavedInTheOldOnesPlaceSinceTheLookIsNeverReplaced) {
  TempDir dir;
  dir.write("box", "old");
  dir.write("new", "new");
  dir.write("saved", "saved by a client");
  std::unique_ptr<File> old = fs().open_for_reading(dir.name("box"));
  std::unique_ptr<File> replacement = fs().open_for_reading(dir.name("new"));
  // The client renames its new box file into place after the purge's look.
  ASSERT_EQ(::rename(dir.name("saved").c_str(), dir.name("box").c_str()), 0);
  if (fs().replace(*replacement, dir.name("new"), *old, dir.name("box"))) {
    GTEST_SKIP() << "no exchange of names on this file system: the caller's look is all there is";
  }
  EXPECT_EQ(dir.read("box"), "saved by a client");
  EXPECT_EQ(dir.read("new"), "new");
  // With the old file still in place, the replacement goes through, and
  // the old file's bytes stay readable through its opening.
  std::unique_ptr<File> saved = fs().open_for_reading(dir.name("box"));
  EXPECT_TRUE(fs().replace(*replacement, dir.name("new"), *saved, dir.name("box")));
  EXPECT_EQ(dir.read("box"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.name("new")));
  char byte = 0;
  EXPECT_EQ(saved->read_at(0, &byte, 1), 1u);
  EXPECT_EQ(byte, 's');
}

TEST(PosixFiles, OneLockAFileWhoeverOpensItAndTheLockGoesWithTheFile) {
  TempDir dir;
  dir.write("box", "old");
  dir.write("new", "new");
  std::unique_ptr<File> first = fs().open_for_reading(dir.name("box"));
  std::unique_ptr<File> second = fs().open_for_reading(dir.name("box"));
  EXPECT_EQ(first->try_lock(), LockTry::taken);
  EXPECT_EQ(first->try_lock(), LockTry::taken);  // held already
  EXPECT_EQ(second->try_lock(), LockTry::held_elsewhere);
  first->close();
  EXPECT_EQ(second->try_lock(), LockTry::taken);

  // A locked file renamed into the box file's place is locked there.
  std::unique_ptr<File> replacement = fs().open_for_reading(dir.name("new"));
  ASSERT_EQ(replacement->try_lock(), LockTry::taken);
  fs().replace(*replacement, dir.name("new"), *second, dir.name("box"));
  EXPECT_EQ(fs().open_for_reading(dir.name("box"))->try_lock(), LockTry::held_elsewhere);
}

TEST(PosixFiles, AReplacementTakesTheOldFilesPlaceWhichStaysReadable) {
  TempDir dir;
  dir.write("box", "old");
  std::unique_ptr<File> old = fs().open_for_reading(dir.name("box"));
  std::unique_ptr<File> replacement = fs().create_replacement(dir.name("box.tmp"));
  replacement->write_all("new");
  fs().replace(*replacement, dir.name("box.tmp"), *old, dir.name("box"));
  EXPECT_EQ(dir.read("box"), "new");
  EXPECT_FALSE(dir.exists("box.tmp"));
  // What a program that held the old file writes to it can still be read.
  char bytes[8] = {};
  EXPECT_EQ(old->read_at(0, bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "old");
  EXPECT_EQ(error_of([&] { fs().create_replacement(dir.name("box")); }), error::file_exists);
}

TEST(PosixFiles, EveryWriteToAReplacementGoesToItsEnd) {
  TempDir dir;
  std::unique_ptr<File> replacement = fs().create_replacement(dir.name("box.tmp"));
  replacement->write_all("a=R\r\n");
  // Another program appends through a file of its own.
  int other = ::open(dir.name("box.tmp").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "late=R\r\n", 8), 8);
  ::close(other);
  replacement->write_all("b=R\r\n");
  EXPECT_EQ(dir.read("box.tmp"), "a=R\r\nlate=R\r\nb=R\r\n");
}

TEST(PosixFiles, ARenameWithoutReplacingNeverTouchesAFileInTheWay) {
  TempDir dir;
  dir.write("tomoko.ren", "cards");
  dir.write("tomoko.1.ren", "older cards");
  EXPECT_EQ(error_of([&] { fs().rename_without_replacing(dir.name("tomoko.ren"), dir.name("tomoko.1.ren")); }),
            error::file_exists);
  EXPECT_EQ(dir.read("tomoko.ren"), "cards");
  EXPECT_EQ(dir.read("tomoko.1.ren"), "older cards");
  fs().rename_without_replacing(dir.name("tomoko.ren"), dir.name("tomoko.2.ren"));
  EXPECT_FALSE(dir.exists("tomoko.ren"));
  EXPECT_EQ(dir.read("tomoko.2.ren"), "cards");
  EXPECT_EQ(error_of([&] { fs().rename_without_replacing(dir.name("missing"), dir.name("x")); }),
            error::file_not_found);
}

// The purge's last step on a message file moved aside: deleted only while
// it is the file looked at, and on Linux held until the caller lets go, so
// that freeing its space can wait elsewhere.
TEST(PosixFiles, AFileIsRemovedOnlyWhileItIsTheFileLookedAt) {
  TempDir dir;
  dir.write("m.wml", "mail\r\n");
  const FileIdentity looked = fs().identity(dir.name("m.wml"));
  const int reading = ::open(dir.name("m.wml").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  Removal removal = fs().remove_if_same(dir.name("m.wml"), looked);
  EXPECT_TRUE(removal.removed);
  EXPECT_FALSE(dir.exists("m.wml"));
  struct stat st {};
  ASSERT_EQ(::fstat(reading, &st), 0);
  EXPECT_EQ(st.st_nlink, 0u);
  ::close(reading);
#ifdef O_PATH
  EXPECT_NE(removal.rest, nullptr);
#endif
  removal.rest.reset();

  // Another file saved under the name since the look, or the file grown:
  // it stays as it is.
  for (bool saved_over : {true, false}) {
    dir.write("m.wml", "mail\r\n");
    const FileIdentity before = fs().identity(dir.name("m.wml"));
    if (saved_over) {
      dir.write("new.tmp", "a new mail\r\n");
      std::filesystem::rename(dir.name("new.tmp"), dir.name("m.wml"));
    } else {
      std::ofstream(dir.name("m.wml"), std::ios::binary | std::ios::app) << "more\r\n";
    }
    Removal kept = fs().remove_if_same(dir.name("m.wml"), before);
    EXPECT_FALSE(kept.removed) << saved_over;
    EXPECT_EQ(kept.rest, nullptr) << saved_over;
    EXPECT_EQ(dir.read("m.wml"), saved_over ? "a new mail\r\n" : "mail\r\nmore\r\n") << saved_over;
    std::filesystem::remove(dir.name("m.wml"));
  }
  EXPECT_EQ(error_of([&] { fs().remove_if_same(dir.name("m.wml"), looked); }), error::file_not_found);

  // A process out of descriptors: the file still goes, nothing held.
  dir.write("m.wml", "mail\r\n");
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit none = limit;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  Removal without = fs().remove_if_same(dir.name("m.wml"), fs().identity(dir.name("m.wml")));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_TRUE(without.removed);
  EXPECT_EQ(without.rest, nullptr);
  EXPECT_FALSE(dir.exists("m.wml"));

  // A link is looked at through, as identity() looks: the link goes, the
  // file it leads to stays.
  dir.write("real.wml", "mail\r\n");
  std::filesystem::create_symlink("real.wml", dir.name("link.wml"));
  EXPECT_TRUE(fs().remove_if_same(dir.name("link.wml"), fs().identity(dir.name("link.wml"))).removed);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.name("link.wml")));
  EXPECT_EQ(dir.read("real.wml"), "mail\r\n");
}

TEST(PosixFiles, LinksAreFollowedToTheFileTheyLeadTo) {
  TempDir dir;
  std::filesystem::create_directories(dir.name("store/deep"));
  dir.write("store/deep/real.box", "x");
  std::filesystem::create_symlink("deep/real.box", dir.name("store/step"));
  std::filesystem::create_symlink("store/step", dir.name("inbox.box"));
  EXPECT_EQ(fs().linked_file(dir.name("inbox.box")), dir.name("store") + "/deep/real.box");
  EXPECT_EQ(fs().linked_file(dir.name("store/deep/real.box")), dir.name("store/deep/real.box"));
  EXPECT_EQ(fs().linked_file(dir.name("missing")), dir.name("missing"));
  std::filesystem::create_symlink("loop", dir.name("loop"));
  EXPECT_EQ(error_of([&] { fs().linked_file(dir.name("loop")); }), error::bad_file_name);

  const FileIdentity id = fs().identity(dir.name("inbox.box"));
  EXPECT_TRUE(id.same_file(fs().identity(dir.name("store/deep/real.box"))));
  EXPECT_EQ(id.size, 1u);
  EXPECT_EQ(error_of([&] { fs().identity(dir.name("missing")); }), error::file_not_found);
}

TEST(PosixFiles, AReplacementTakesTheOldFilesOwnerAndMode) {
  TempDir dir;
  dir.write("box", "x");
  ASSERT_EQ(::chmod(dir.name("box").c_str(), 0640), 0);
  FileIdentity model = fs().identity(dir.name("box"));
  std::unique_ptr<File> replacement = fs().create_replacement(dir.name("box.tmp"));
  replacement->take_owner_and_mode(model);
  EXPECT_EQ(fs().identity(dir.name("box.tmp")).mode, 0640u);

  model.owner = 4242;
  model.group = 4242;
  if (geteuid() == 0) {
    replacement->take_owner_and_mode(model);
    const FileIdentity now = fs().identity(dir.name("box.tmp"));
    EXPECT_EQ(now.owner, 4242u);
    EXPECT_EQ(now.group, 4242u);
    EXPECT_EQ(now.mode, 0640u);
  } else {
    EXPECT_EQ(error_of([&] { replacement->take_owner_and_mode(model); }), error::access_denied);
  }
}

TEST(PosixFiles, WhetherAnotherHoldsAFileOpen) {
  TempDir dir;
  dir.write("box", "x");
  std::unique_ptr<File> mine = fs().open_for_reading(dir.name("box"));
  const OpenElsewhere alone = mine->open_elsewhere();
  int other = ::open(dir.name("box").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  const OpenElsewhere shared = mine->open_elsewhere();
  ::close(other);
  if (alone == OpenElsewhere::unknown) GTEST_SKIP() << "this file system cannot tell";
  EXPECT_EQ(alone, OpenElsewhere::no);
  EXPECT_EQ(shared, OpenElsewhere::yes);
  EXPECT_EQ(mine->open_elsewhere(), OpenElsewhere::no);
}

TEST(PosixFiles, ADirectoryIsSyncedWithItsNames) {
  TempDir dir;
  dir.write("f", "x");
  fs().sync_directory_of(dir.name("f"));
  fs().sync_directory_of("f");  // the working directory
  EXPECT_NE(error_of([&] { fs().sync_directory_of(dir.name("missing/f")); }), 0);
}

/// The bytes of a file opened for reading, read whole.
std::string contents(File& file) {
  std::string bytes(static_cast<std::size_t>(file.identity_when_opened().size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = file.read_some(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// Files read one after another from one directory are opened in it while
// one of them stays open; the directory is never kept beyond that, nor
// after the working directory changes, so a directory that has taken the
// old one's name is where the next file is found.
TEST(PosixFiles, FilesOpenedForReadingAreFoundWhereTheirNamesLead) {
  TempDir dir;
  std::filesystem::create_directory(dir.name("box"));
  dir.write("box/a", "old a");
  dir.write("box/b", "old b");
  {
    std::unique_ptr<File> a = fs().open_for_reading(dir.name("box/a"));
    EXPECT_EQ(contents(*a), "old a");
    std::unique_ptr<File> b = fs().open_for_reading(dir.name("box/b"));
    EXPECT_EQ(contents(*b), "old b");
    // Missing, or no regular file, in the directory held as in any other.
    EXPECT_EQ(error_of([&] { fs().open_for_reading(dir.name("box/missing")); }), error::file_not_found);
    std::filesystem::create_directory(dir.name("box/sub"));
    EXPECT_EQ(error_of([&] { fs().open_for_reading(dir.name("box/sub")); }), error::access_denied);
  }
  std::filesystem::rename(dir.name("box"), dir.name("gone"));
  std::filesystem::create_directory(dir.name("box"));
  dir.write("box/a", "new a");
  std::unique_ptr<File> a = fs().open_for_reading(dir.name("box/a"));
  EXPECT_EQ(contents(*a), "new a");
  a.reset();

  // A relative name after a change of the working directory, while a file
  // opened by the same relative name before is still open.
  const std::filesystem::path was = std::filesystem::current_path();
  change_directory(dir.name("gone"));
  std::unique_ptr<File> held = fs().open_for_reading("./sub/../a");
  dir.write("gone/sub/x", "in gone");
  std::filesystem::create_directory(dir.name("box/sub"));
  dir.write("box/sub/x", "in box");
  std::unique_ptr<File> first = fs().open_for_reading("./sub/x");
  EXPECT_EQ(contents(*first), "in gone");
  change_directory(dir.name("box"));
  std::unique_ptr<File> second = fs().open_for_reading("./sub/x");
  EXPECT_EQ(contents(*second), "in box");
  EXPECT_EQ(contents(*held), "old a");
  change_directory(was.string());
}

}  // namespace
}  // namespace mail2ren
