// Mail as it comes in the wild converts in bounded time.

#include <gtest/gtest.h>

#include "e2e/faults_support.h"

namespace mail2ren::e2e {
namespace {

using namespace faults;

TEST(Faults, MailInTheWildConvertsInBoundedTime) {
  // A 1 MB header line, a 1 MB body line, binary bytes, NUL bytes, lone CRs
  // and broken dates: converted whole, quickly.
  AlMailDir dir;
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"w1=R", "w2=C", "w3=R"});
  std::string binary;
  for (int i = 0; i < 300000; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  dir.write("mailbox/w1.wml", "Subject: " + std::string(1 << 20, 'S') + "\r\nDate: Fri, 32 Foo 19x7 25:61:61 +99\r\n\r\n" +
                                  std::string(1 << 20, 'b') + "\r\n#T\r\n");
  dir.write("mailbox/w2.wml", "From: \"\r\nDate: ,\r\nTo: \x81\r\n\r\n" + binary);
  dir.write("mailbox/w3.wml", bytes_of("Date:\0\0 Mon\r\rSubject: a\rb\n\r\n\x1A\r\n\x1A"));
  auto start = Clock::now();
  RunOptions options;
  options.timeout_seconds = 60;
  RunResult r = dir.run("1\nout\ny99\n", options);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << utf8(r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0));
  EXPECT_LT(seconds, 20.0);
  const std::string card = dir.read("out.ren");
  std::size_t records = 0;
  for (std::size_t p = 0; (p = card.find("\r\n#E\r\n\r\n", p)) != std::string::npos; ++p) ++records;
  EXPECT_EQ(records, 3u);
  std::size_t lone_crs = 0;
  for (std::size_t i = 0; i < card.size(); ++i) lone_crs += card[i] == '\r' && (i + 1 == card.size() || card[i + 1] != '\n');
  EXPECT_EQ(lone_crs, 0u);
  EXPECT_EQ(card.find('\0'), std::string::npos);
  EXPECT_FALSE(dir.exists("mailbox/w1.wml"));
}

}  // namespace
}  // namespace mail2ren::e2e
