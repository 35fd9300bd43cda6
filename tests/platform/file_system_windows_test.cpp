// Windows files: what other processes may do with a file while the system
// holds it, what the system may do with a file that another process holds,
// and the error numbers of Windows' failures. The other process is this
// test program started once more as a probe.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/failures.h"
#include "support/sjis.h"
#include "support/temp_dir.h"
#include "text/failure.h"
#include <memory>

#include "platform/file_system.h"

namespace mail2ren {
namespace {

using testing::error_of;
using testing::sjis;
using testing::TempDir;

constexpr const char* probe_variable = "MAIL2REN_SHARING_PROBE";

std::wstring wide(const std::string& cp932) {
  int n = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), w.data(), n);
  return w;
}

/// The probe: "read FILE", "write FILE" (as another program would open it,
/// letting others read and write) or "tool FILE" (the system's own opening
/// for reading, which must then see the file's first byte). Exits with the
/// Windows error code, 0 when it succeeded.
DWORD run_probe(const std::string& request) {
  const std::string what = request.substr(0, request.find(' '));
  const std::string file = request.substr(request.find(' ') + 1);
  if (what == "tool") {
    try {
      std::unique_ptr<File> f = real_file_system().open_for_reading(file);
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
    std::unique_ptr<File> f = appending ? real_file_system().open_for_appending(name) : real_file_system().create_exclusively(name);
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
  std::unique_ptr<File> f = real_file_system().open_for_reading(dir.name("inbox.box"));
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
    EXPECT_TRUE(real_file_system().exists(dir.name("inbox.box"))) << share;
    CloseHandle(held);
  }
}

TEST(WindowsSharing, AFileThatAnotherProgramHoldsIsNotReplacedAndNotDeleted) {
  TempDir dir;
  dir.write("inbox.box", "old\r\n");
  dir.write("inbox.box.new", "new\r\n");
  HANDLE held = CreateFileW(wide(dir.name("inbox.box")).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error_of([&] { real_file_system().replace(dir.name("inbox.box.new"), dir.name("inbox.box")); }),
            error::access_denied);
  EXPECT_EQ(error_of([&] { real_file_system().remove(dir.name("inbox.box")); }), error::access_denied);
  CloseHandle(held);
  EXPECT_EQ(dir.read("inbox.box"), "old\r\n");

  real_file_system().replace(dir.name("inbox.box.new"), dir.name("inbox.box"));
  EXPECT_EQ(dir.read("inbox.box"), "new\r\n");
  EXPECT_FALSE(dir.exists("inbox.box.new"));
}

TEST(WindowsFiles, NamesAreCp932WhateverTheCodePage) {
  TempDir dir;
  // "表" ends in the byte of "\": the name must not be split there.
  std::string name = dir.name("x");
  name.replace(name.size() - 1, 1, sjis("表ソ.ren"));  // as bytes, past std::filesystem's own narrowing
  real_file_system().create_exclusively(name)->write_all("x");
  EXPECT_TRUE(real_file_system().exists(name));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.name("x")).parent_path() / L"\u8868\u30BD.ren"));
  real_file_system().remove(name);
  EXPECT_FALSE(real_file_system().exists(name));
}

TEST(WindowsFiles, WindowsFailuresBecomeTheSystemsErrorNumbers) {
  TempDir dir;
  dir.write("there", "x");
  EXPECT_EQ(error_of([&] { real_file_system().open_for_reading(dir.name("missing")); }), error::file_not_found);
  EXPECT_EQ(error_of([&] { real_file_system().remove(dir.name("missing")); }), error::file_not_found);
  EXPECT_EQ(error_of([&] { real_file_system().create_exclusively(dir.name("no-such-dir\\f")); }), error::bad_file_name);
  EXPECT_EQ(error_of([&] { real_file_system().create_exclusively(dir.name("bad<name")); }), error::bad_file_name);
  EXPECT_EQ(error_of([&] { real_file_system().create_exclusively(dir.name("there")); }), error::file_exists);
  EXPECT_EQ(error_of([&] { real_file_system().open_for_reading(dir.name("")); }), error::access_denied);  // a directory
  EXPECT_EQ(error_of([&] { real_file_system().open_for_reading("\x81"); }), error::bad_file_name);  // not CP932
}

TEST(WindowsFiles, OnlyColonAndBackslashAreDirectoryParts) {
  EXPECT_TRUE(name_has_directory_part("c:out"));
  EXPECT_TRUE(name_has_directory_part("..\\out"));
  EXPECT_FALSE(name_has_directory_part("sub/out"));
  EXPECT_FALSE(name_has_directory_part("out"));
}

}  // namespace
}  // namespace mail2ren
