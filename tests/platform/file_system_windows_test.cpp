// Windows files: what other processes may do with a file while the system
// holds it, what the system may do with a file that another process holds,
// the purge's lock and its replacement of an open box file, and the error
// numbers of Windows' failures. The other process is this test program
// started once more as a probe.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "support/failures.h"
#include "support/sjis.h"
#include "support/temp_dir.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::error_of;
using testing::sjis;
using testing::TempDir;

constexpr const char* probe_variable = "MAIL2REN_SHARING_PROBE";

FileSystem& fs() { return real_file_system(); }

std::wstring wide(const std::string& cp932) {
  int n = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), w.data(), n);
  return w;
}

/// The probe: "read FILE", "write FILE" (as another program would open it,
/// letting others read and write), "tool FILE" (the system's own opening
/// for reading, which must then see the file's first byte) or "lock FILE"
/// (the purge's lock, as another copy of the program takes it). Exits with
/// the Windows error code, 0 when it succeeded.
DWORD run_probe(const std::string& request) {
  const std::string what = request.substr(0, request.find(' '));
  const std::string file = request.substr(request.find(' ') + 1);
  if (what == "tool" || what == "lock") {
    try {
      std::unique_ptr<File> f = fs().open_for_reading(file);
      if (what == "lock") return f->try_lock() == LockTry::taken ? 0 : ERROR_LOCK_VIOLATION;
      char first = 0;
      return f->read_some(&first, 1) == 1 ? 0 : ERROR_HANDLE_EOF;
    } catch (const Failure& failure) {
      return 100000 + static_cast<DWORD>(failure.number());
    }
  }
  DWORD access = what == "write" ? GENERIC_WRITE : GENERIC_READ;
  HANDLE h = CreateFileW(wide(file).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

// Runs before GoogleTest starts, and only in a probe.
const bool probe_ran = [] {
  const char* request = std::getenv(probe_variable);
  if (request == nullptr || *request == '\0') return false;
  ExitProcess(run_probe(request));
}();

/// Starts the probe as a second process and returns its exit code.
DWORD probe(const std::string& what, const std::string& file) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableA(probe_variable, (what + " " + file).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
  BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA(probe_variable, nullptr);
  if (!started) return static_cast<DWORD>(-1);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(WindowsSharing, AFileBeingWrittenCanOnlyBeReadByOthers) {
  TempDir dir;
  for (bool appending : {false, true}) {
    const std::string name = dir.name(appending ? "appended.ren" : "new.ren");
    std::unique_ptr<File> f = appending ? fs().open_for_appending(name) : fs().create_exclusively(name);
    f->write_all("#S\r\n");
    EXPECT_EQ(probe("write", name), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << appending;
    EXPECT_EQ(probe("read", name), 0u) << appending;
    f->close();
    EXPECT_EQ(probe("write", name), 0u) << appending;
  }
}

TEST(WindowsSharing, AFileBeingReadStaysOpenToOthersForReadingAndWriting) {
  TempDir dir;
  dir.write("inbox.box", "[Box]\r\n");
  std::unique_ptr<File> f = fs().open_for_reading(dir.name("inbox.box"));
  EXPECT_EQ(probe("write", dir.name("inbox.box")), 0u);
  EXPECT_EQ(probe("read", dir.name("inbox.box")), 0u);
}

TEST(WindowsSharing, ABoxFileThatAnotherProgramHoldsOpenCanStillBeRead) {
  // AL-Mail may hold its box file open for writing, letting others read
  // only, or read and write.
  for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    TempDir dir;
    dir.write("inbox.box", "[Box]\r\n");
    HANDLE held = CreateFileW(wide(dir.name("inbox.box")).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(probe("tool", dir.name("inbox.box")), 0u) << share;
    EXPECT_TRUE(fs().exists(dir.name("inbox.box"))) << share;
    CloseHandle(held);
  }
}

TEST(WindowsSharing, AFileThatAnotherProgramHoldsIsNotReplacedAndNotDeleted) {
  TempDir dir;
  dir.write("inbox.box", "old\r\n");
  HANDLE held = CreateFileW(wide(dir.name("inbox.box")).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::unique_ptr<File> old = fs().open_for_reading(dir.name("inbox.box"));
  std::unique_ptr<File> replacement = fs().create_replacement(dir.name("inbox.box.tmp"));
  replacement->write_all("new\r\n");
  // The replacement is refused for now, with nothing changed: the purge
  // takes the box file again and tries once more within its patience.
  bool replaced = true;
  EXPECT_EQ(error_of([&] {
              replaced = fs().replace(*replacement, dir.name("inbox.box.tmp"), *old, dir.name("inbox.box"));
            }),
            0);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(error_of([&] { fs().remove(dir.name("inbox.box")); }), error::access_denied);
  CloseHandle(held);
  EXPECT_EQ(dir.read("inbox.box"), "old\r\n");
}

TEST(WindowsPurge, TheLockKeepsASecondCopyOutAndWritesAreDeniedUntilTheReplacement) {
  TempDir dir;
  dir.write("inbox.box", "old\r\n");
  const std::string box = dir.name("inbox.box");
  std::unique_ptr<File> old = fs().open_for_reading(box);
  ASSERT_EQ(old->try_lock(), LockTry::taken);
  EXPECT_EQ(probe("lock", box), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  // AL-Mail may go on reading and writing while the lock is held.
  EXPECT_EQ(probe("write", box), 0u);
  // From the last reading on, writes are denied.
  ASSERT_TRUE(old->deny_writes());
  EXPECT_EQ(old->open_elsewhere(), OpenElsewhere::no);
  EXPECT_EQ(probe("write", box), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(probe("read", box), 0u);

  std::unique_ptr<File> replacement = fs().create_replacement(dir.name("inbox.box.tmp"));
  ASSERT_EQ(replacement->try_lock(), LockTry::taken);
  replacement->take_owner_and_mode(old->identity());
  replacement->write_all("new\r\n");
  replacement->sync();
  fs().replace(*replacement, dir.name("inbox.box.tmp"), *old, box);
  // AL-Mail may open the new box file as it opens any file, sharing
  // reading and writing but not deletion.
  EXPECT_EQ(dir.read("inbox.box"), "new\r\n");
  EXPECT_EQ(probe("write", box), 0u);
  EXPECT_FALSE(dir.exists("inbox.box.tmp"));
  // The lock went with the new file into the box file's place.
  EXPECT_EQ(probe("lock", box), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  replacement->close();
  old->close();
  EXPECT_EQ(probe("lock", box), 0u);
}

TEST(WindowsPurge, EveryWriteToAReplacementGoesToItsEnd) {
  TempDir dir;
  std::unique_ptr<File> replacement = fs().create_replacement(dir.name("box.tmp"));
  replacement->write_all("a=R\r\n");
  HANDLE other = CreateFileW(wide(dir.name("box.tmp")).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(other, "late=R\r\n", 8, &done, nullptr);
  CloseHandle(other);
  replacement->write_all("b=R\r\n");
  replacement->close();
  EXPECT_EQ(dir.read("box.tmp"), "a=R\r\nlate=R\r\nb=R\r\n");
}

TEST(WindowsFiles, EveryWriteToACardFileGoesToItsEnd) {
  // A read through the same handle moves its position; the writes still
  // go to the end, and the final end-of-file mark goes with the first.
  TempDir dir;
  for (const std::string old : {"old\r\n", "old\r\n\x1A"}) {
    dir.write("c.ren", old);
    std::unique_ptr<File> cards = fs().open_for_appending(dir.name("c.ren"));
    EXPECT_EQ(cards->position(), 5u);
    cards->write_all("new\r\n");
    char first[3];
    EXPECT_EQ(cards->read_at(0, first, sizeof first), sizeof first);
    cards->write_all("more\r\n");
    EXPECT_EQ(cards->position(), 16u);
    cards->close();
    EXPECT_EQ(dir.read("c.ren"), "old\r\nnew\r\nmore\r\n");
  }
}

TEST(WindowsPurge, ARenameWithoutReplacingNeverTouchesAFileInTheWay) {
  TempDir dir;
  dir.write("tomoko.ren", "cards");
  dir.write("tomoko.1.ren", "older cards");
  EXPECT_EQ(error_of([&] { fs().rename_without_replacing(dir.name("tomoko.ren"), dir.name("tomoko.1.ren")); }),
            error::file_exists);
  EXPECT_EQ(dir.read("tomoko.1.ren"), "older cards");
  fs().rename_without_replacing(dir.name("tomoko.ren"), dir.name("tomoko.2.ren"));
  EXPECT_EQ(dir.read("tomoko.2.ren"), "cards");
  EXPECT_FALSE(dir.exists("tomoko.ren"));
}

TEST(WindowsFiles, OnlyRegularFilesAreOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.name("m.wml"));
  for (const std::string& name : {dir.name("m.wml"), dir.name("NUL")}) {
    try {
      fs().open_for_reading(name);
      ADD_FAILURE() << name << " was opened";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), error::access_denied) << name;
      EXPECT_EQ(f.detail(), not_a_regular_file_detail(name)) << name;
    }
  }
}

TEST(WindowsFiles, NamesAreCp932WhateverTheCodePage) {
  TempDir dir;
  // "表" ends in the byte of "\": the name must not be split there.
  std::string name = dir.name("x");
  name.replace(name.size() - 1, 1, sjis("表ソ.ren"));  // as bytes, past std::filesystem's own narrowing
  fs().create_exclusively(name)->write_all("x");
  EXPECT_TRUE(fs().exists(name));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.name("x")).parent_path() / L"\u8868\u30BD.ren"));
  EXPECT_EQ(fs().identity(name).size, 1u);
  EXPECT_EQ(fs().linked_file(name), name);
  fs().remove(name);
  EXPECT_FALSE(fs().exists(name));
}

TEST(WindowsFiles, WindowsFailuresBecomeTheSystemsErrorNumbers) {
  TempDir dir;
  dir.write("there", "x");
  EXPECT_EQ(error_of([&] { fs().open_for_reading(dir.name("missing")); }), error::file_not_found);
  EXPECT_EQ(error_of([&] { fs().remove(dir.name("missing")); }), error::file_not_found);
  EXPECT_EQ(error_of([&] { fs().identity(dir.name("missing")); }), error::file_not_found);
  EXPECT_EQ(error_of([&] { fs().create_exclusively(dir.name("no-such-dir\\f")); }), error::bad_file_name);
  EXPECT_EQ(error_of([&] { fs().create_exclusively(dir.name("bad<name")); }), error::bad_file_name);
  EXPECT_EQ(error_of([&] { fs().create_exclusively(dir.name("there")); }), error::file_exists);
  EXPECT_EQ(error_of([&] { fs().create_replacement(dir.name("there")); }), error::file_exists);
  EXPECT_EQ(error_of([&] { fs().open_for_reading(dir.name("")); }), error::access_denied);  // a directory
  EXPECT_EQ(error_of([&] { fs().open_for_reading("\x81"); }), error::bad_file_name);         // not CP932
}

TEST(WindowsFiles, OnlyColonAndBackslashAreDirectoryParts) {
  EXPECT_TRUE(name_has_directory_part("c:out"));
  EXPECT_TRUE(name_has_directory_part("..\\out"));
  EXPECT_FALSE(name_has_directory_part("sub/out"));
  EXPECT_FALSE(name_has_directory_part("out"));
}

}  // namespace
}  // namespace mail2ren
