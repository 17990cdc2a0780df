/*
 * Checks ReadBoundedFile on a regular file up to its cap, on each kind of non-regular file, on an
 * oversize file and on a /proc file that reports size 0, each failure by its exact error text.
 * ByteCountText is checked for its choice of unit.
 */
#include "BoundedFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "TempDir.h"

namespace tervane {
namespace {

using tervane::testing::TempDir;

TEST(BoundedFileTest, ReadsARegularFileWholeUpToTheCap) {
  TempDir dir;
  const std::string path = dir.Write("a.txt", std::string(100, 'x'));
  BoundedRead read = ReadBoundedFile(path, 100);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(*read.bytes, std::string(100, 'x'));
  // Rewriting the same file empty checks size 0. The size check is skipped and the first read ends
  // the loop, giving an empty string rather than no value.
  dir.Write("a.txt", "");
  read = ReadBoundedFile(path, 100);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read.bytes->empty());
}

TEST(BoundedFileTest, RefusesWhatIsNotAWholeRegularFileWithTheReason) {
  TempDir dir;
  // 101 bytes against a cap of 100 fails on the size fstat reports, before any read.
  const std::string big = dir.Write("big", std::string(101, 'x'));
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.file("zero-link");
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  const std::string sock = dir.file("sock");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  // bind creates the socket file at `sock`, so stat finds it as a socket.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {big, "it is larger than 100 bytes"},
      {dir.str(), "it is a folder"},
      {fifo, "it is a named pipe, not a regular file"},  // at once, though nobody writes to it
      {"/dev/zero", "it is a device, not a regular file"},
      {link, "it is a device, not a regular file"},  // a link is followed
      {sock, "it is a socket, not a regular file"},
      {dir.file("missing"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const BoundedRead read = ReadBoundedFile(c.path, 100);
    EXPECT_FALSE(read) << c.path;
    EXPECT_EQ(read.error, c.why) << c.path;
  }
  ::close(s);
}

TEST(BoundedFileTest, AFileThatGrowsPastTheCapWhileReadIsRefused) {
  // /proc files report a size of 0 and hold more: the size is never trusted.
  const BoundedRead read = ReadBoundedFile("/proc/self/maps", 16);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.error, "it is larger than 16 bytes");
}

TEST(BoundedFileTest, ByteCountsReadAsOperatorsWriteThem) {
  EXPECT_EQ(ByteCountText(1), "1 byte");
  EXPECT_EQ(ByteCountText(100), "100 bytes");
  EXPECT_EQ(ByteCountText(256 * 1024), "256 KiB");
  EXPECT_EQ(ByteCountText(16 * 1024 * 1024), "16 MiB");
  // 1536 is not a whole multiple of 1024, so it stays in bytes rather than being rounded to KiB.
  EXPECT_EQ(ByteCountText(1536), "1536 bytes");
}

}  // namespace
}  // namespace tervane
