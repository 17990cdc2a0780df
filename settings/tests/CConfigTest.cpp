/*
 * Checks that CConfig loads its settings from an XML file, falling back to fixed defaults for any
 * value it cannot find or read, and that Save writes exactly seven CR LF lines. Each test writes
 * text into a file in its own TempDir, builds a CConfig from that path, or from the working
 * directory, and compares the public fields. SavedText gives the exact bytes a save must produce,
 * and ExpectDefaults gives the values used when nothing is read. Later tests check file modes,
 * values that cannot round-trip, and saves that fail without touching memory or the old file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BlowfishCipher.h"
#include "CConfig.h"
#include "TempDir.h"

using namespace tervane;
using tervane::testing::ReadBytes;
using tervane::testing::TempDir;
using tervane::testing::WriteBytes;

namespace {

// The exact bytes Save should write: tab indents, CR LF endings, and values inserted without
// escaping, so "a<b" appears as it is. No polling values are written.
std::string SavedText(const std::string& user, const std::string& password, const std::string& tray) {
  return "<vireo>\r\n\t<config>\r\n\t\t<user>" + user + "</user>\r\n\t\t<password>" + password +
         "</password>\r\n\t\t<systray>" + tray + "</systray>\r\n\t</config>\r\n</vireo>\r\n";
}

// Both user id and password default to "kerbo". keyText is derived from the password through
// BuildKeyText. Polling is off with an interval of 5, and the tray value is 1.
void ExpectDefaults(const CConfig& config) {
  EXPECT_EQ("kerbo", config.userId);
  EXPECT_EQ("kerbo", config.password);
  EXPECT_EQ(BuildKeyText("kerbo"), config.keyText);
  EXPECT_EQ(1, config.sysTray);
  EXPECT_EQ(0, config.pollAuto);
  EXPECT_EQ(5, config.pollInterval);
}

// Only reading a missing file must never create it.
TEST(CConfig, DefaultsWithoutAFileAndNothingCreated) {
  TempDir dir;
  const CConfig config(dir.file("config.xml"));
  ExpectDefaults(config);
  EXPECT_FALSE(std::filesystem::exists(dir.file("config.xml")));
}

// Changes the working directory for the life of the object.
class InDirectory {
 public:
  // The old path is captured in the initializer before the switch, so the destructor can return to
  // it. The working directory is process-wide, so it changes for every thread while the object
  // lives.
  explicit InDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// The default constructor reads "config.xml" from the working directory, and saving to the
// relative CConfig::kFileName writes back to that same file byte for byte.
TEST(CConfig, DefaultConstructionReadsConfigXmlInTheWorkingDirectory) {
  TempDir dir;
  WriteBytes(dir.file("config.xml"), SavedText("op", "secret12", "0"));
  // Declared after dir, so it is destroyed first and the working directory is restored before the
  // temporary directory is removed.
  InDirectory here(dir.path());
  const CConfig config;
  EXPECT_EQ("op", config.userId);
  EXPECT_EQ("secret12", config.password);
  EXPECT_EQ(0, config.sysTray);
  ASSERT_TRUE(config.Save(CConfig::kFileName));
  EXPECT_EQ(SavedText("op", "secret12", "0"), ReadBytes(dir.file("config.xml")));
}

// Expected field values after loading text. keyText is not listed because it is always compared
// with BuildKeyText of the expected password.
struct LoadCase {
  const char* what;
  std::string text;
  std::string userId, password;
  std::int32_t sysTray, pollAuto, pollInterval;
};

TEST(CConfig, ValuesOfFiles) {
  const std::string config = "<vireo><config>";
  const std::string end = "</config></vireo>";
  // A value containing "<" reads as absent and takes its default, while ">" and "&" are kept raw.
  // The tray value accepts a leading space, and non-numbers fall back. The outermost element must
  // be exactly "vireo". In the damaged case, only the user id read before the damage is taken, and
  // even the well-formed systray after it is not.
  const LoadCase cases[] = {
      {"as saved", SavedText("op", "pw", "0"), "op", "pw", 0, 0, 5},
      {"only the user id", config + "<user>op</user>" + end, "op", "kerbo", 1, 0, 5},
      {"only the password", config + "<password>pw</password>" + end, "kerbo", "pw", 1, 0, 5},
      {"empty password is found", config + "<password></password>" + end, "kerbo", "", 1, 0, 5},
      {"value with < reads as absent", config + "<user>a<b</user><password>p<q</password>" + end, "kerbo", "kerbo", 1,
       0, 5},
      {"spaces are part of a value", config + "<user> op </user>" + end, " op ", "kerbo", 1, 0, 5},
      {"> and & survive", config + "<user>a>b</user><password>x&amp;y&</password>" + end, "a>b", "x&amp;y&", 1, 0, 5},
      {"tray not a number", config + "<systray>x</systray>" + end, "kerbo", "kerbo", 1, 0, 5},
      {"tray 0", config + "<systray>0</systray>" + end, "kerbo", "kerbo", 0, 0, 5},
      {"tray with leading space", config + "<systray> 2</systray>" + end, "kerbo", "kerbo", 2, 0, 5},
      {"polling values", config + "<poll><auto>1</auto><interval>10</interval></poll>" + end, "kerbo", "kerbo", 1, 1,
       10},
      {"polling values not numbers", config + "<poll><auto>on</auto><interval></interval></poll>" + end, "kerbo",
       "kerbo", 1, 0, 5},
      {"declaration, comments, attributes, other white space",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Tervane -->\n<vireo v='1'>  <config "
       "a=\"b\">\n<user x='1'>op</user>\n  <extra>z</extra><password>pw</password>"
       "<systray>0</systray></config></vireo>",
       "op", "pw", 0, 0, 5},
      {"other outermost element", "<other><config><user>op</user></config></other>", "kerbo", "kerbo", 1, 0, 5},
      {"names are case-sensitive", "<Vireo><config><user>op</user></config></Vireo>", "kerbo", "kerbo", 1, 0, 5},
      {"damaged after the user id", config + "<user>op</user><password>pw<systray>0</systray>" + end, "op", "kerbo", 1,
       0, 5},
      {"not xml at all", "kerbo", "kerbo", "kerbo", 1, 0, 5},
      {"empty file", "", "kerbo", "kerbo", 1, 0, 5},
  };
  // Each case gets a fresh TempDir, so no file carries over from one case to the next.
  // SCOPED_TRACE labels any failure with the case name.
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir.file("config.xml"), c.text);
    const CConfig loaded(dir.file("config.xml"));
    EXPECT_EQ(c.userId, loaded.userId);
    EXPECT_EQ(c.password, loaded.password);
    // keyText follows whatever password was loaded, including the empty one.
    EXPECT_EQ(BuildKeyText(c.password), loaded.keyText);
    EXPECT_EQ(c.sysTray, loaded.sysTray);
    EXPECT_EQ(c.pollAuto, loaded.pollAuto);
    EXPECT_EQ(c.pollInterval, loaded.pollInterval);
  }
}

// A directory at the path cannot be read as a file, so every field keeps its default.
TEST(CConfig, UnreadableFileGivesDefaults) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("config.xml"));
  ExpectDefaults(CConfig(dir.file("config.xml")));
}

// Only the user id, password and tray value are written. keyText and the polling values set below
// must not appear. A negative tray value is written as signed decimal, for example -12 as "-12".
TEST(CConfig, SaveWritesExactlyTheSevenLines) {
  struct Case {
    std::string userId, password;
    std::int32_t sysTray;
    std::string trayText;
  };
  const Case cases[] = {
      {"kerbo", "kerbo", 1, "1"},
      {"op", "a longer pass phrase", 0, "0"},
      {"", "", -12, "-12"},
      {"a<b", "x>y & z", 1, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userId);
    TempDir dir;
    CConfig config(dir.file("config.xml"));
    config.userId = c.userId;
    config.password = c.password;
    // A marker value, set only to show that keyText is never saved.
    config.keyText = "not written";
    config.sysTray = c.sysTray;
    config.pollAuto = 1;
    config.pollInterval = 30;
    ASSERT_TRUE(config.Save(dir.file("config.xml")));
    EXPECT_EQ(SavedText(c.userId, c.password, c.trayText), ReadBytes(dir.file("config.xml")));
  }
}

// The file has no password, so the default "kerbo" is saved. The poll, extra and more elements are
// all dropped from the file, yet the loaded polling values stay in the object.
TEST(CConfig, SaveDropsPollingValuesAndEverythingElseButKeepsThemInMemory) {
  TempDir dir;
  WriteBytes(dir.file("config.xml"),
             "<vireo><config><user>op</user><poll><auto>1</auto><interval>9</interval></poll>"
             "<extra>e</extra></config><more>m</more></vireo>");
  CConfig config(dir.file("config.xml"));
  ASSERT_TRUE(config.Save(dir.file("config.xml")));
  EXPECT_EQ(SavedText("op", "kerbo", "1"), ReadBytes(dir.file("config.xml")));
  EXPECT_EQ(1, config.pollAuto);
  EXPECT_EQ(9, config.pollInterval);
}

// Spaces, ">" and "&" survive because they are written raw and read back raw.
TEST(CConfig, SavedValuesLoadBack) {
  TempDir dir;
  CConfig config(dir.file("config.xml"));
  config.userId = " o p ";
  config.password = "p>&q";
  config.sysTray = 0;
  ASSERT_TRUE(config.Save(dir.file("config.xml")));
  const CConfig back(dir.file("config.xml"));
  EXPECT_EQ(" o p ", back.userId);
  EXPECT_EQ("p>&q", back.password);
  EXPECT_EQ(BuildKeyText("p>&q"), back.keyText);
  EXPECT_EQ(0, back.sysTray);

  // A "<" in a value is saved as it is and reads back as the default.
  config.password = "p<q";
  ASSERT_TRUE(config.Save(dir.file("config.xml")));
  // The "<" is written unescaped, and loading treats such a value as absent, so the default comes
  // back.
  EXPECT_EQ("kerbo", CConfig(dir.file("config.xml")).password);
}

// A new file gets mode 0600, while an existing file keeps 0640. The 07777 mask strips the
// file-type bits from st_mode.
TEST(CConfig, ANewFileIsOwnerOnlyAndAnExistingOneKeepsItsMode) {
  TempDir dir;
  ASSERT_TRUE(CConfig(dir.file("new.xml")).Save(dir.file("new.xml")));
  struct stat st {};
  ASSERT_EQ(0, ::stat(dir.file("new.xml").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);

  WriteBytes(dir.file("config.xml"), SavedText("op", "pw", "1"));
  ::chmod(dir.file("config.xml").c_str(), 0640);
  const CConfig config(dir.file("config.xml"));
  ASSERT_TRUE(config.Save(dir.file("config.xml")));
  ASSERT_EQ(0, ::stat(dir.file("config.xml").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// The first save fails because its directory does not exist, and the second because its target is
// a directory. The in-memory change survives, and config.xml keeps its old bytes.
TEST(CConfig, FailedSaveReportsFailureAndKeepsFileAndFields) {
  TempDir dir;
  const std::string previous = SavedText("old", "oldpw", "1");
  WriteBytes(dir.file("config.xml"), previous);
  CConfig config(dir.file("config.xml"));
  config.userId = "new";
  EXPECT_FALSE(config.Save(dir.file("missing-dir/config.xml")));
  std::filesystem::create_directory(dir.file("dir.xml"));
  EXPECT_FALSE(config.Save(dir.file("dir.xml")));
  EXPECT_EQ("new", config.userId);
  EXPECT_EQ(previous, ReadBytes(dir.file("config.xml")));
}

}  // namespace
