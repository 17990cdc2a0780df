#include "PasswordFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"

namespace tervane::cli {
namespace {

using tervane::testing::TempDir;
using Passwords = std::vector<std::string>;
using namespace std::string_literals;

TEST(PasswordFileTest, OnePasswordALineWhateverTheLineEnds) {
  const struct {
    const char* name;
    std::string bytes;
    Passwords passwords;
  } cases[] = {
      {"LF", "kerbo\nsite B 2\n", {"kerbo", "site B 2"}},
      {"CR LF", "kerbo\r\nsecond\r\n", {"kerbo", "second"}},
      {"last line without end", "kerbo\nlast", {"kerbo", "last"}},
      {"mixed ends", "a\r\nb\nc\r", {"a", "b", "c"}},
      {"empty lines skipped", "\n\na\r\n\r\n\nb\n\n", {"a", "b"}},
      {"spaces belong to the password", " x \n\t\n", {" x ", "\t"}},
      {"byte order mark at the start",
       "\xEF\xBB\xBF"
       "kerbo\n",
       {"kerbo"}},
      {"CR-only line ends", "a\rb\r\rc", {"a", "b", "c"}},
      {"UTF-8 text as Latin-1, Latin-1 bytes as they are", "caf\xC3\xA9\ncaf\xE9\n", {"caf\xE9", "caf\xE9"}},
      {"the same password twice is kept twice", "a\na\n", {"a", "a"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.Write("passwords", c.bytes);
    ::chmod(path.c_str(), 0600);
    const PasswordFile file = ReadPasswordFile(path);
    EXPECT_TRUE(file) << c.name << ": " << file.error;
    EXPECT_EQ(file.passwords, c.passwords) << c.name;
    EXPECT_EQ(file.warning, "") << c.name;
  }
}

TEST(PasswordFileTest, AFileGivingNoPasswordIsAnErrorThatSaysWhy) {
  TempDir dir;
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.Write("empty", ""), "holds no password"},
      {dir.Write("blank", "\r\n\n\n"), "holds no password"},
      {dir.Write("binary", "kerbo\nab\0c\n"s), "holds a NUL byte on line 2"},
      {dir.Write("beyond Latin-1", "kerbo\n\xE2\x82\xAC uro\n"), "line 2: a character the devices cannot hold"},
      {dir.Write("big", std::string(kMaxPasswordFileBytes + 1, 'x')), "it is larger than 64 KiB"},
      {dir.file("missing"), "No such file or directory"},
      {dir.str(), "it is a folder"},
  };
  for (const auto& c : cases) {
    const PasswordFile file = ReadPasswordFile(c.path);
    EXPECT_FALSE(file) << c.path;
    EXPECT_NE(file.error.find(c.error), std::string::npos) << file.error;
    EXPECT_NE(file.error.find(c.path), std::string::npos) << "names the file: " << file.error;
    EXPECT_TRUE(file.passwords.empty()) << c.path;
  }
}

TEST(PasswordFileTest, AFileOthersMayOpenIsReadWithAWarning) {
  TempDir dir;
  const std::string path = dir.Write("passwords", "kerbo\n");
  for (const mode_t mode : {0644, 0640, 0604, 0620, 0601}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const PasswordFile file = ReadPasswordFile(path);
    EXPECT_TRUE(file) << file.error;
    EXPECT_EQ(file.passwords, Passwords{"kerbo"});
    EXPECT_NE(file.warning.find("is open to other users"), std::string::npos) << std::oct << mode;
    EXPECT_NE(file.warning.find("chmod 600 " + path), std::string::npos) << file.warning;
  }
  for (const mode_t mode : {0600, 0400, 0700}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(ReadPasswordFile(path).warning, "") << std::oct << mode;
  }
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_NE(ReadPasswordFile(path).warning.find("(mode 0640)"), std::string::npos);
}

}  // namespace
}  // namespace tervane::cli
