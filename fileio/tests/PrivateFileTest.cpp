/*
 * Checks WritePrivateFile with the umask set to 0, so the 0600 files and 0700 folders can come
 * only from the code itself. It also checks that a save replaces a hard-linked or symlinked name
 * rather than writing through it, and that a failure gives a reason and leaves no temporary file.
 */
#include "PrivateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"

namespace tervane {
namespace {

using tervane::testing::ReadBytes;
using tervane::testing::TempDir;

// lstat reads the mode of the name itself, not of a file a link points to.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for one test: the modes must not come from it.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateFileTest, ANewFileAndItsNewFoldersAreTheOwnersOnlyWhateverTheUmask) {
  const Umask open(0);
  TempDir dir;
  const std::string path = dir.file("config/QELT/secret");
  std::string error;
  ASSERT_TRUE(WritePrivateFile(path, "one\n", error)) << error;
  EXPECT_EQ(ReadBytes(path), "one\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir.file("config")), 0700u);
  EXPECT_EQ(ModeOf(dir.file("config/QELT")), 0700u);
  EXPECT_EQ(PermissionBits(path), 0600);
  EXPECT_EQ(PermissionBits(dir.file("missing")), -1);
}

TEST(PrivateFileTest, ASaveReplacesAnOpenFileOrALinkWithAPrivateFile) {
  const Umask open(0);
  TempDir dir;
  const std::string path = dir.Write("secret", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const std::string linked = dir.file("linked");
  // The hard link gives the old inode a second name, which shows whether the save wrote into that
  // inode or replaced the name.
  ASSERT_EQ(::link(path.c_str(), linked.c_str()), 0);
  std::string error;
  ASSERT_TRUE(WritePrivateFile(path, "new", error)) << error;
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
  // The old inode is not written through: a second name of it keeps the old text.
  EXPECT_EQ(ReadBytes(linked), "old");

  // A symbolic link in its place is replaced, not followed: the secret does not land elsewhere.
  const std::string elsewhere = dir.Write("elsewhere", "theirs");
  const std::string viaLink = dir.file("via-link");
  ASSERT_EQ(::symlink(elsewhere.c_str(), viaLink.c_str()), 0);
  ASSERT_TRUE(WritePrivateFile(viaLink, "mine", error)) << error;
  EXPECT_EQ(ReadBytes(elsewhere), "theirs");
  EXPECT_EQ(ReadBytes(viaLink), "mine");
  EXPECT_EQ(ModeOf(viaLink), 0600u);
}

TEST(PrivateFileTest, AFailedSaveSaysWhyAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string blocker = dir.Write("plain", "x");
  std::string error;
  // A regular file on the folder path makes MakeFolders fail: mkdir gives EEXIST, then stat finds
  // no folder, and the error names that path.
  EXPECT_FALSE(WritePrivateFile(blocker + "/secret", "s", error));
  EXPECT_NE(error.find("plain"), std::string::npos) << error;

  const std::filesystem::path folder = dir.path() / "a-folder";
  std::filesystem::create_directory(folder);
  error.clear();
  // The temporary file is made in the parent, but renaming it over a folder fails, so the error
  // says "cannot replace" and the temporary file is unlinked.
  EXPECT_FALSE(WritePrivateFile(folder.string(), "s", error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Only the two names the test made may remain after the unlink.
  EXPECT_EQ(entries, 2) << "only plain and a-folder";
}

}  // namespace
}  // namespace tervane
