#include "HostHistory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tervane {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ReadBytes;
using testing::TempDir;

// QSettings reads files it has seen before from a cache, checked by size and
// time: every file it is given here has a name of its own.
QString FreshName(const TempDir& dir) {
  static std::atomic<int> counter{0};
  return QString::fromStdString(dir.file("qsettings-" + std::to_string(++counter) + ".conf"));
}

// The bytes QSettings writes for `hosts`, set in order: the count, then each host.
std::string WrittenByQSettings(const TempDir& dir, const QStringList& hosts) {
  const QString path = FreshName(dir);
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup("MRU");
    settings.setValue("Entries", static_cast<int>(hosts.size()));
    for (int i = 0; i < hosts.size(); ++i) settings.setValue(QString::asprintf("Host#%d", i), hosts[i]);
  }
  return ReadBytes(path.toStdString());
}

// The hosts QSettings reads from `bytes`, as the dialog once read them.
QStringList ReadByQSettings(const TempDir& dir, const std::string& bytes) {
  const QString path = FreshName(dir);
  testing::WriteBytes(path.toStdString(), bytes);
  QSettings settings(path, QSettings::IniFormat);
  settings.beginGroup("MRU");
  QStringList hosts;
  const int n = settings.value("Entries", 0).toInt();
  for (int i = 0; i < n; ++i) hosts << settings.value(QString::asprintf("Host#%d", i)).toString();
  return hosts;
}

struct TextCase {
  const char* name;
  QString host;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class QSettingsFormTest : public ::testing::TestWithParam<TextCase> {
 protected:
  TempDir dir_{"history"};
};

// The file is QSettings' to read as well: byte for byte what it writes, and
// every text read back as it reads it.
TEST_P(QSettingsFormTest, HistoryIsWrittenAndReadAsQSettingsDoes) {
  const QStringList hosts{GetParam().host, "router.lan"};
  const std::string theirs = WrittenByQSettings(dir_, hosts);
  EXPECT_EQ(WriteHistory("", hosts), theirs);
  EXPECT_THAT(ParseHistory(theirs, kHistoryLimit), ElementsAreArray(hosts));
  EXPECT_THAT(ReadByQSettings(dir_, WriteHistory("", hosts)), ElementsAreArray(hosts));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QSettingsFormTest,
    ::testing::Values(TextCase{"Address", "10.9.1.2"}, TextCase{"Spaces", " spaced host "},
                      TextCase{"SemicolonCommaEquals", "a;b,c=d"}, TextCase{"Comma", "x,y"},
                      TextCase{"QuoteAndBackslash", "q\"b\\s"}, TextCase{"LeadingAt", "@host"},
                      TextCase{"TwoAts", "@@host"}, TextCase{"ByteArrayLookalike", "@ByteArray(x)"},
                      TextCase{"ControlThenHexDigit", QString::fromUtf8("tab\there\x01"
                                                                        "9f")},
                      TextCase{"NonAscii", QString::fromUtf8("r\xC3\xA9seau.\xE6\x97\xA5\xE6\x9C\xAC")},
                      TextCase{"Delete", QString::fromUtf8("del\x7F")},
                      TextCase{"NulInside", QString("a") + QChar(0) + "1"}, TextCase{"Newlines", "two\r\nlines"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
  const char* name;
  std::string text;
  QStringList hosts;
  bool askQSettings = true;  // not for a count of billions
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  TempDir dir_{"history"};
};

TEST_P(ParseTest, HostsMostRecentFirstEachOnceNoneEmpty) {
  EXPECT_THAT(ParseHistory(GetParam().text, 3), ElementsAreArray(GetParam().hosts));
  if (!GetParam().askQSettings) return;
  // What QSettings reads there, the empty and repeated hosts left out.
  QStringList kept;
  for (const QString& host : ReadByQSettings(dir_, GetParam().text)) {
    const bool repeated = std::any_of(kept.cbegin(), kept.cend(),
                                      [&host](const QString& k) { return k.compare(host, Qt::CaseInsensitive) == 0; });
    if (!host.trimmed().isEmpty() && !repeated && kept.size() < 3) kept << host;
  }
  EXPECT_THAT(kept, ElementsAreArray(GetParam().hosts)) << "as QSettings reads it";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseTest,
    ::testing::Values(
        // As the old dialog wrote them: sorted, with the repeats of every start.
        ParseCase{"RepeatsAndEmpty",
                  "[MRU]\nEntries=6\nHost%230=\nHost%231=10.9.1.2\nHost%232=slow.test\nHost%233=10.9.1.2\n"
                  "Host%234=SLOW.test\nHost%235=b\n",
                  {"10.9.1.2", "slow.test", "b"}},
        ParseCase{"KeptToTheLimit",
                  "[MRU]\nEntries=5\nHost%230=a\nHost%231=b\nHost%232=c\nHost%233=d\nHost%234=e\n",
                  {"a", "b", "c"}},
        ParseCase{"DamagedCount", "[MRU]\nEntries=2000000000\nHost%230=a\nHost%231=b\n", {"a", "b"}, false},
        ParseCase{"CountBelowTheHosts", "[MRU]\nEntries=1\nHost%230=a\nHost%231=b\n", {"a"}},
        ParseCase{"NoCount", "[MRU]\nHost%230=a\n", {}},
        ParseCase{"CountNotANumber", "[MRU]\nEntries=many\nHost%230=a\n", {}},
        // '#' needs no escape to be read; section and key names are exact.
        ParseCase{"PlainHashAndOtherSections",
                  "[General]\nHost%230=x\n[mru]\nEntries=1\nHost%230=y\n[MRU]\nEntries=2\nHost#0=a\nhost%231=z\n"
                  "Host%231=b\n",
                  {"a", "b"}},
        // The later of two equal keys counts, also across two MRU sections.
        ParseCase{"LaterKeyWins", "[MRU]\nEntries=1\nHost%230=a\n[Other]\nk=v\n[MRU]\nHost%230=b\n", {"b"}},
        ParseCase{"CommentsCrLfAndBom",
                  "\xEF\xBB\xBF; a comment\r\n[MRU]\r\nEntries=2\r\n  Host%230 = a ; "
                  "note\r\n;Host%231=x\r\nHost%231=\"b\"\r\n",
                  {"a", "b"}},
        // What reads as a list or another type is no host.
        ParseCase{"ListsAndOtherTypes",
                  "[MRU]\nEntries=4\nHost%230=a, "
                  "b\nHost%231=@Invalid()\nHost%232=@Variant(\\0\\0\\0\\x7f)\nHost%233=\"c, d\"\n",
                  {"c, d"}},
        ParseCase{"Escapes", "[MRU]\nEntries=2\nHost%230=\\x41\\102\\n\nHost%231=\"  q  \"   \n", {"AB\n", "  q  "}},
        ParseCase{"LineGoesOnAfterBackslash", "[MRU]\nEntries=1\nHost%230=ab\\\ncd\n", {"abcd"}},
        ParseCase{"Garbage", "\0\xFF[\n=\n[MRU\nEntries=1\nHost%230=a\n"s, {"a"}}, ParseCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteHistoryTest, EverythingElseInTheFileIsKept) {
  const std::string before =
      "[General]\nsize=@Size(3 4)\n\n[MRU]\nEntries=3\nHost%230=old\nHost%231=old2\nHost%232=old3\nHost%2399=stale\n"
      "Kept=yes\n\n[Window]\npos=1\n";
  EXPECT_EQ(
      WriteHistory(before, {"new", "old"}),
      "[General]\nsize=@Size(3 4)\n\n[MRU]\nEntries=2\nHost%230=new\nHost%231=old\nKept=yes\n\n[Window]\npos=1\n");
  // A file without the section gets it at its end.
  EXPECT_EQ(WriteHistory("[Window]\npos=1", {"a"}), "[Window]\npos=1\n\n[MRU]\nEntries=1\nHost%230=a\n");
}

struct ChangeCase {
  const char* name;
  std::vector<std::pair<QString, bool>> changes;  // host, remembered
  QStringList stored;
  QStringList result;
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class ChangesTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangesTest, TheWindowsChangesOnTopOfWhatIsStored) {
  HistoryChanges changes;
  for (const auto& [host, remembered] : GetParam().changes) {
    if (remembered)
      changes.Remember(host);
    else
      changes.Forget(host);
  }
  EXPECT_THAT(changes.ApplyTo(GetParam().stored, 4), ElementsAreArray(GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangesTest,
    ::testing::Values(
        ChangeCase{"NothingChanged", {}, {"a", "b"}, {"a", "b"}},
        // Another window's hosts stay, after this window's.
        ChangeCase{"RememberedFirstMostRecentFirst", {{"x", true}, {"y", true}}, {"a", "b"}, {"y", "x", "a", "b"}},
        ChangeCase{"UsedAgainMovesUp", {{"b", true}}, {"a", "b", "c"}, {"b", "a", "c"}},
        ChangeCase{"LetterCaseAside", {{"Router", true}}, {"a", "ROUTER"}, {"Router", "a"}},
        ChangeCase{"Forgotten", {{"B", false}}, {"a", "b", "c"}, {"a", "c"}},
        ChangeCase{"RememberedAfterForgotten", {{"a", false}, {"a", true}}, {"a", "b"}, {"a", "b"}},
        ChangeCase{"ForgottenAfterRemembered", {{"a", true}, {"a", false}}, {"b"}, {"b"}},
        ChangeCase{"NeverEmpty", {{"", true}, {"  ", true}}, {"a"}, {"a"}},
        ChangeCase{"Limit", {{"x", true}}, {"a", "b", "c", "d", "e"}, {"x", "a", "b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

class HistoryFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }
  QString path(const std::string& name) const { return QString::fromStdString(file(name)); }
  TempDir dir_{"history"};
};

TEST_F(HistoryFileTest, SavedHostsAreMergedIntoTheFileUnderItsName) {
  const QString conf = path("QELT/tolvex.conf");
  HistoryChanges first;
  first.Remember("a");
  QString error;
  ASSERT_TRUE(SaveHistory(conf, first, &error)) << error.toStdString();
  HistoryChanges second;
  second.Remember("b");
  ASSERT_TRUE(SaveHistory(conf, second, &error)) << error.toStdString();
  EXPECT_THAT(LoadHistory(conf).hosts, ElementsAre("b", "a"));
  EXPECT_TRUE(LoadHistory(conf).error.isEmpty());
  EXPECT_THAT(ReadByQSettings(dir_, ReadBytes(conf.toStdString())), ElementsAre("b", "a"));
  // Nothing to change, nothing written.
  ::unlink(file("QELT/tolvex.conf").c_str());
  ASSERT_TRUE(SaveHistory(conf, HistoryChanges(), &error));
  EXPECT_FALSE(QFile::exists(conf));
}

// Where the file should be, something that is not a regular file: the window
// starts with no history at once, and what is there stays as it is.
TEST_F(HistoryFileTest, WhatIsNotARegularFileIsNeitherReadNorWrittenOver) {
  ASSERT_EQ(::mkfifo(file("fifo.conf").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(file("folder.conf").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/dev/zero", file("device.conf").c_str()), 0);
  testing::WriteBytes(file("large.conf"), "[MRU]\nEntries=1\nHost%230=a\n" + std::string(kHistoryFileCap, ';'));
  HistoryChanges changes;
  changes.Remember("b");
  for (const char* name : {"fifo.conf", "folder.conf", "device.conf", "large.conf"}) {
    const HistoryLoad load = LoadHistory(path(name));
    EXPECT_TRUE(load.hosts.isEmpty()) << name;
    EXPECT_FALSE(load.error.isEmpty()) << name;
    QString error;
    EXPECT_FALSE(SaveHistory(path(name), changes, &error)) << name;
    EXPECT_FALSE(error.isEmpty()) << name;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(file("fifo.conf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(file("device.conf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(file("large.conf").c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), 27 + kHistoryFileCap);
}

TEST_F(HistoryFileTest, ALockFileThatIsNotARegularFileStopsTheSave) {
  ASSERT_EQ(::mkfifo(file("tolvex.conf.lock").c_str(), 0600), 0);
  HistoryChanges changes;
  changes.Remember("b");
  QString error;
  EXPECT_FALSE(SaveHistory(path("tolvex.conf"), changes, &error));
  EXPECT_FALSE(QFile::exists(path("tolvex.conf")));
}

// Windows closing at the same moment: each re-reads the file under the lock,
// so none writes over another's host.
TEST_F(HistoryFileTest, SavesAtTheSameTimeKeepEveryHost) {
  constexpr int kWindows = 16;
  const QString conf = path("tolvex.conf");
  std::latch start(kWindows);
  std::atomic<int> saved{0};
  std::vector<std::thread> windows;
  for (int w = 0; w < kWindows; ++w) {
    windows.emplace_back([&, w] {
      HistoryChanges changes;
      changes.Remember(QStringLiteral("10.0.0.%1").arg(w));
      QString error;
      start.arrive_and_wait();
      if (SaveHistory(conf, changes, &error)) ++saved;
    });
  }
  for (auto& t : windows) t.join();
  EXPECT_EQ(saved, kWindows);
  QStringList hosts = LoadHistory(conf).hosts;
  hosts.sort();
  QStringList expected;
  for (int w = 0; w < kWindows; ++w) expected << QStringLiteral("10.0.0.%1").arg(w);
  expected.sort();
  EXPECT_THAT(hosts, ElementsAreArray(expected));
}

// A history grown by years of the old dialog: the most recent hosts, each
// read once however many there are.
TEST_F(HistoryFileTest, AHundredThousandEntriesGiveTheFirstHosts) {
  std::string text = "[MRU]\nEntries=100000\n";
  for (int i = 0; i < 100000; ++i)
    text += "Host%23" + std::to_string(i) + "=host-" + std::to_string(i % 50) + ".test\n";
  testing::WriteBytes(file("big.conf"), text);
  const HistoryLoad load = LoadHistory(path("big.conf"));
  EXPECT_TRUE(load.error.isEmpty());
  ASSERT_EQ(load.hosts.size(), kHistoryLimit);
  EXPECT_EQ(load.hosts.front(), "host-0.test");
  EXPECT_EQ(load.hosts.back(), "host-24.test");
}

}  // namespace
}  // namespace tervane
