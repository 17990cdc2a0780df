/*
 * Checks XmlParamFile, which maps colon-separated keys such as "a:b:c" onto leaves of an XML tree,
 * reads them as strings or 32-bit decimal integers, stores them, loads the tree from a file and
 * saves it back. Loaded writes text into a temporary file and loads it, and its get returns a
 * marker when a key is not found. The tests cover how keys split, the integer rule, which
 * duplicate a lookup reaches, and how a store creates missing nodes. They also cover what a load
 * accepts or ignores, and that a save replaces its target whole, with CR LF lines, the right mode,
 * through symbolic links and inside a read-only directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "XmlParamFile.h"

using namespace tervane;
using tervane::testing::ReadBytes;
using tervane::testing::TempDir;
using tervane::testing::WriteBytes;

namespace {

// A document loaded from the given file text.
struct Loaded {
  // Members are built before the body runs, so the directory exists when the file is written. The
  // loaded file lives only as long as this object.
  explicit Loaded(const std::string& text) {
    WriteBytes(dir.file("in.xml"), text);
    file.load(dir.file("in.xml"));
  }
  // "<default>" can never be a loaded value, since a value containing "<" reads as absent, so
  // getting it back means the key was not found.
  std::string get(const char* key, const std::string& fallback = "<default>") {
    std::string out;
    file.getString(key, out, fallback);
    return out;
  }
  TempDir dir;
  XmlParamFile file;
};

// Null and empty keys give no names. Empty names between colons are kept, but a single trailing
// colon is dropped: "a:b:" gives a and b, "a::" gives a and "", and ":" gives one empty name.
TEST(XmlParamFile, SplitKey) {
  struct Case {
    const char* key;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"a", {"a"}},
      {"a:b:c", {"a", "b", "c"}},
      {"a::b", {"a", "", "b"}},
      {"a:b:", {"a", "b"}},
      {"a::", {"a", ""}},
      {":", {""}},
      {":a", {"", "a"}},
      {"vireo:config:poll:auto", {"vireo", "config", "poll", "auto"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key == nullptr ? "null" : c.key);
    EXPECT_EQ(c.names, XmlParamFile::splitKey(c.key));
  }
}

// getInt skips leading C white space and takes one optional sign, then digits with any leading
// zeros, and it ignores trailing text. It fails when there are no digits, when a space or second
// sign follows the sign, or when the value falls outside the int32 range. On failure it returns
// false and stores the fallback.
TEST(XmlParamFile, DecimalRule) {
  struct Case {
    std::string text;
    bool ok;
    std::int32_t value;
  };
  const Case cases[] = {
      {"7", true, 7},
      {" 7", true, 7},
      {"\t\r\n\v\f 7", true, 7},
      {"+7", true, 7},
      {"-7", true, -7},
      {"7 days", true, 7},
      {"007", true, 7},
      {" 5 ", true, 5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"00000000000000000000012", true, 12},
      {"", false, 0},
      {"   ", false, 0},
      {"x7", false, 0},
      {"+", false, 0},
      {"- 7", false, 0},
      {"+-7", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    Loaded doc("<a><b><c>" + c.text + "</c></b></a>");
    std::int32_t out = 0;
    // A failing case must return false and leave out at the fallback of -99.
    EXPECT_EQ(c.ok, doc.file.getInt("a:b:c", out, -99));
    EXPECT_EQ(c.ok ? c.value : -99, out);
  }
}

// Among leaves of one name, the last value wins. Among nodes of one name, only the first is
// searched. A second outermost element renames the root and merges into it, so "b:x" finds a's x.
// Keys naming a node, or reaching past a leaf, find nothing.
TEST(XmlParamFile, ReadsOfTexts) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // null: not found
  };
  const Case cases[] = {
      {"<a><b><c>1</c><c>2</c></b></a>", "a:b:c", "2"},
      {"<a><b><c>1</c></b><b><c>2</c></b></a>", "a:b:c", "1"},
      {"<a><x>1</x></a><b><y>2</y></b>", "b:x", "1"},
      {"<a><x>1</x></a><b><y>2</y></b>", "b:y", "2"},
      {"<a><x>1</x></a><b><y>2</y></b>", "a:x", nullptr},
      {"<a><b><c> 5 </c></b></a>", "a:b:c", " 5 "},
      {"<a><b><c></c></b></a>", "a:b:c", ""},
      {"<a><b><c/></b></a>", "a:b:c", ""},
      {"<a><b><c>x</c></b></a>", "a:B:c", nullptr},
      {"<a><b><c>x</c></b></a>", "a:b", nullptr},
      {"<a><b><c>x</c></b></a>", "a:b:c:d", nullptr},
      {"<a><b><c>x<y</c></b></a>", "a:b:c", nullptr},
      {"<a><c>1</c></a>", "a", nullptr},
      {"<a><c>1</c></a>", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.key);
    Loaded doc(c.text);
    std::string out;
    // getString returns true exactly when the key is found, and otherwise sets out to the
    // fallback.
    EXPECT_EQ(c.value != nullptr, doc.file.getString(c.key, out, "dflt"));
    EXPECT_EQ(c.value != nullptr ? c.value : "dflt", out);
  }
}

// The same text serves both readers: getInt applies the decimal rule, while getString returns the
// spaces untouched.
TEST(XmlParamFile, IntOfTheDecimalRuleAndStringKeepsTheText) {
  Loaded doc("<a><b><c> 5 </c></b></a>");
  std::int32_t n = 0;
  EXPECT_TRUE(doc.file.getInt("a:b:c", n, 1));
  EXPECT_EQ(5, n);
  EXPECT_EQ(" 5 ", doc.get("a:b:c"));
}

// The first store creates a, b and c. The second reuses a and b and only adds d, so the written
// tree has one b.
TEST(XmlParamFile, StoresCreateTheChainOnce) {
  XmlParamFile file;
  EXPECT_TRUE(file.setString("a:b:c", "1"));
  EXPECT_TRUE(file.setInt("a:b:d", 5));
  std::ostringstream out;
  file.params.root.write(out, 0);
  EXPECT_EQ("<a>\r\n\t<b>\r\n\t\t<c>1</c>\r\n\t\t<d>5</d>\r\n\t</b>\r\n</a>\r\n", out.str());
}

// Storing an existing key replaces its value and keeps the leaf's position, so x stays ahead of y.
TEST(XmlParamFile, StoringAKeyTwiceKeepsOneLeafInItsPlace) {
  XmlParamFile file;
  file.setString("a:x", "1");
  file.setString("a:y", "2");
  file.setString("a:x", "3");
  ASSERT_EQ(2u, file.params.root.leaves.size());
  EXPECT_EQ("x", file.params.root.leaves[0].name);
  EXPECT_EQ("3", file.params.root.leaves[0].value);
}

// The text of setInt is plain decimal, with a minus sign only when the value is negative and no
// padding.
TEST(XmlParamFile, IntTextHasSignOnlyWhenNegativeAndNoFill) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    XmlParamFile file;
    file.setInt("a:n", value);
    std::string out;
    EXPECT_TRUE(file.getString("a:n", out, ""));
    EXPECT_EQ(text, out);
  }
}

TEST(XmlParamFile, StoreWalkStopsSearchingOnceItCreates) {
  // The tree as read: a holding b (with c) and a second b holding e.
  Loaded doc("<a k='1'><b><c>1</c></b><b><e><f>2</f></e></b></a>");
  // a:b is found (the first b); e is missing there, so a new e is created under the first b,
  // not the existing one under the second b.
  doc.file.setString("a:b:e:g", "3");
  // The new e under the first b holds g but not f, which sits in the e under the second b.
  EXPECT_EQ("3", doc.get("a:b:e:g"));
  EXPECT_EQ("<default>", doc.get("a:b:e:f"));
  EXPECT_EQ("1", doc.get("a:b:c"));
  // A matching first name leaves the root untouched.
  EXPECT_EQ("k='1'", doc.file.params.root.attributes) << "a found root keeps its attributes";

  // A different first name renames the root, clears its attributes and keeps its contents.
  doc.file.setString("z:y:x", "4");
  EXPECT_EQ("z", doc.file.params.root.name);
  EXPECT_EQ("", doc.file.params.root.attributes);
  EXPECT_EQ("4", doc.get("z:y:x"));
  EXPECT_EQ("1", doc.get("z:b:c"));
  // The old first name no longer reaches anything.
  EXPECT_EQ("<default>", doc.get("a:b:c"));
}

// A store needs at least a root name and a leaf name, and "a:" splits into one name. getInt fails
// on the same keys and gives 9. The tree stays empty, which writes as empty tags.
TEST(XmlParamFile, KeysOfFewerThanTwoNamesStoreNothing) {
  XmlParamFile file;
  for (const char* key : {static_cast<const char*>(nullptr), "", "a", "a:"}) {
    EXPECT_FALSE(file.setString(key, "v"));
    std::int32_t n = 3;
    EXPECT_FALSE(file.getInt(key, n, 9));
    EXPECT_EQ(9, n);
  }
  std::ostringstream out;
  file.params.root.write(out, 0);
  EXPECT_EQ("<>\r\n</>\r\n", out.str());
}

// A load that cannot open or cannot read its file keeps the tree already in memory.
TEST(XmlParamFile, MissingOrUnreadableFileGivesDefaultsAndLeavesTheTree) {
  TempDir dir;
  XmlParamFile file;
  file.setString("a:b", "kept");
  file.load(dir.file("missing.xml"));
  std::string out;
  EXPECT_TRUE(file.getString("a:b", out, "")) << "a file that cannot be opened changes nothing";

  std::filesystem::create_directory(dir.file("dir.xml"));
  file.load(dir.file("dir.xml"));
  EXPECT_TRUE(file.getString("a:b", out, "")) << "nor does one that cannot be read";

  XmlParamFile fresh;
  fresh.load(dir.file("missing.xml"));
  EXPECT_FALSE(fresh.getString("a:b", out, "d"));
  EXPECT_EQ("d", out);
}

// A successful load discards the previous tree entirely.
TEST(XmlParamFile, LoadReplacesTheTree) {
  Loaded doc("<a><b>1</b></a>");
  WriteBytes(doc.dir.file("other.xml"), "<c><d>2</d></c>");
  doc.file.load(doc.dir.file("other.xml"));
  EXPECT_EQ("<default>", doc.get("a:b"));
  EXPECT_EQ("2", doc.get("c:d"));
}

// Load removes only a CR that sits directly before an LF. "\r\r\n" becomes "\r\n", while a lone CR
// and "\n\r" are kept.
TEST(XmlParamFile, LoadReadsCrLfAsLineFeed) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"<a>\r\n<b>1\r\n2</b>\r\n</a>\r\n", "1\n2"},
      {"<a><b>1\r2</b></a>", "1\r2"},
      {"<a><b>1\r\r\n2</b></a>", "1\r\n2"},
      {"<a><b>\n\r</b></a>", "\n\r"},
      {"<a><b>1\r</b></a>", "1\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Loaded doc(c.text);
    EXPECT_EQ(c.value, doc.get("a:b"));
  }
}

// The tag "<e\t>" stops the parse. b and c, read before it, are kept, but d, whose value never
// closes, and f, which comes after, are lost.
TEST(XmlParamFile, LoadTakesWhatADamagedFileReached) {
  Loaded doc("<a><b>1</b><c>2</c><d>3<e\t>4</e\t><f>5</f></a>");
  EXPECT_EQ("1", doc.get("a:b"));
  EXPECT_EQ("2", doc.get("a:c"));
  EXPECT_EQ("<default>", doc.get("a:d"));
  EXPECT_EQ("<default>", doc.get("a:f"));
}

// Leaves are written before child nodes, so w comes before n even though it was stored later.
// Values are written raw and load back unchanged.
TEST(XmlParamFile, SaveWritesCrLfBytesAndLoadsBack) {
  TempDir dir;
  XmlParamFile file;
  file.setString("r:n:v", "a > b & c");
  file.setString("r:w", " x ");
  ASSERT_TRUE(file.save(dir.file("out.xml")));
  EXPECT_EQ("<r>\r\n\t<w> x </w>\r\n\t<n>\r\n\t\t<v>a > b & c</v>\r\n\t</n>\r\n</r>\r\n",
            ReadBytes(dir.file("out.xml")));

  XmlParamFile back;
  back.load(dir.file("out.xml"));
  std::string out;
  EXPECT_TRUE(back.getString("r:n:v", out, ""));
  EXPECT_EQ("a > b & c", out);
  EXPECT_TRUE(back.getString("r:w", out, ""));
  EXPECT_EQ(" x ", out);
}

TEST(XmlParamFile, SavingAnEmptyTreeWritesEmptyTags) {
  TempDir dir;
  XmlParamFile file;
  ASSERT_TRUE(file.save(dir.file("empty.xml")));
  EXPECT_EQ("<>\r\n</>\r\n", ReadBytes(dir.file("empty.xml")));
}

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Gives 0 when stat fails, so a file that is not there never matches an expected mode.
mode_t ModeOf(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The old 4096 bytes are far longer than the new text, so an exact match proves no old tail
// remains. The directory listing proves no temporary file is left behind.
TEST(XmlParamFile, SaveReplacesTheFileWholeAndKeepsItsMode) {
  TempDir dir;
  const std::string target = dir.file("out.xml");
  WriteBytes(target, std::string(4096, 'x'));
  ::chmod(target.c_str(), 0640);
  XmlParamFile file;
  file.setString("a:b", "1");
  ASSERT_TRUE(file.save(target));
  EXPECT_EQ("<a>\r\n\t<b>1</b>\r\n</a>\r\n", ReadBytes(target));
  EXPECT_EQ(0640u, ModeOf(target)) << "an existing file keeps its permissions";
  ASSERT_TRUE(file.save(dir.file("new.xml")));
  EXPECT_EQ(0600u, ModeOf(dir.file("new.xml"))) << "a new file is its owner's only";
  // Nothing but the targets is left in the directory.
  EXPECT_EQ((std::vector<std::string>{"new.xml", "out.xml"}), NamesIn(dir.path()));
}

// config.xml links to hop.xml, which links relatively to real/settings.xml. Saving must follow
// both links, replace the final file with its 0644 mode kept, leave both links in place and leave
// nothing else in real.
TEST(XmlParamFile, SaveThroughSymbolicLinksReplacesTheirTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string target = dir.file("real/settings.xml");
  WriteBytes(target, "old");
  ::chmod(target.c_str(), 0644);
  std::filesystem::create_symlink("real/settings.xml", dir.file("hop.xml"));  // relative
  std::filesystem::create_symlink(dir.file("hop.xml"), dir.file("config.xml"));
  XmlParamFile file;
  file.setString("a:b", "1");
  ASSERT_TRUE(file.save(dir.file("config.xml")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("config.xml")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("hop.xml")));
  EXPECT_EQ("<a>\r\n\t<b>1</b>\r\n</a>\r\n", ReadBytes(target));
  EXPECT_EQ(0644u, ModeOf(target));
  EXPECT_EQ(std::vector<std::string>{"settings.xml"}, NamesIn(dir.file("real")));

  // A link to a file not yet there creates it, as a new file.
  std::filesystem::create_symlink("real/later.xml", dir.file("later-link.xml"));
  ASSERT_TRUE(file.save(dir.file("later-link.xml")));
  EXPECT_EQ("<a>\r\n\t<b>1</b>\r\n</a>\r\n", ReadBytes(dir.file("real/later.xml")));
  EXPECT_EQ(0600u, ModeOf(dir.file("real/later.xml")));
}

// Runs work as an unprivileged user where the test runs as root, since root may write into a
// read-only directory. The directory is handed to that user first.
bool AsUnprivileged(const std::filesystem::path& dir, const std::function<bool()>& work) {
  // Without root, the permission checks already apply, so work runs directly.
  if (::geteuid() != 0) return work();
  constexpr uid_t kNobody = 65534;
  // lchown changes links themselves rather than their targets. The iterator does not include dir,
  // so it is handed over separately below.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  if (::chown(dir.c_str(), kNobody, kNobody) != 0) return false;
  // work runs in the child, so only its effect on the file system and its exit status reach the
  // parent.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is dropped first, since setgid would no longer be permitted once the user id has
    // changed.
    const bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && work();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  // Succeeds only when the child exits normally with status 0.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With the directory at 0500, no new file can be created beside the target, so the save must
// rewrite the existing writable file in place. It must also truncate it, because the old 300 bytes
// are longer than the new text.
TEST(XmlParamFile, SaveInAReadOnlyDirectoryRewritesAWritableFileInPlace) {
  TempDir dir;
  const std::string target = dir.file("config.xml");
  WriteBytes(target, std::string(300, 'x'));  // longer than the new text
  ::chmod(target.c_str(), 0600);
  ::chmod(dir.path().c_str(), 0500);
  XmlParamFile file;
  file.setString("a:b", "1");
  EXPECT_TRUE(AsUnprivileged(dir.path(), [&] { return file.save(target); }));
  EXPECT_FALSE(AsUnprivileged(dir.path(), [&] { return file.save(dir.file("other.xml")); }))
      << "no new file can be made there";
  ::chmod(dir.path().c_str(), 0700);
  // Mode 0700 is restored first so the temporary directory can be cleaned up.
  EXPECT_EQ("<a>\r\n\t<b>1</b>\r\n</a>\r\n", ReadBytes(target));
  EXPECT_EQ(std::vector<std::string>{"config.xml"}, NamesIn(dir.path()));
}

// Since load turns CR LF into LF, each of these values must be saved in a way that loads back
// unchanged. A value of "1\n2" must be written as "1\r\n2".
TEST(XmlParamFile, LineBreaksInValuesSurviveSaveAndLoad) {
  TempDir dir;
  const std::string values[] = {"a\r\nb", "a\nb", "a\rb", "\r\n\r\n", "x\n", "\n\r", "\r"};
  for (const std::string& value : values) {
    XmlParamFile file;
    file.setString("a:b", value);
    ASSERT_TRUE(file.save(dir.file("out.xml")));
    XmlParamFile back;
    back.load(dir.file("out.xml"));
    std::string out;
    EXPECT_TRUE(back.getString("a:b", out, ""));
    EXPECT_EQ(value, out);
  }
  XmlParamFile file;
  file.setString("a:b", "1\n2");
  ASSERT_TRUE(file.save(dir.file("out.xml")));
  EXPECT_EQ("<a>\r\n\t<b>1\r\n2</b>\r\n</a>\r\n", ReadBytes(dir.file("out.xml")));
}

// A file of exactly kMaxFileSize bytes is read, but one byte more is ignored and the stored "kept"
// remains. A fifo, /dev/zero reached through a link and /dev/null are not read either, since only
// regular files are. Opening the fifo must not block waiting for a writer.
TEST(XmlParamFile, OnlyARegularFileOfAtMostTheCapIsRead) {
  TempDir dir;
  const std::string setting = "<a><b>read</b></a>";
  WriteBytes(dir.file("cap.xml"), setting + std::string(XmlParamFile::kMaxFileSize - setting.size(), ' '));
  WriteBytes(dir.file("over.xml"), setting + std::string(XmlParamFile::kMaxFileSize - setting.size() + 1, ' '));
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo.xml").c_str(), 0600));
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.xml"));
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"cap.xml", "read"}, {"over.xml", "kept"}, {"fifo.xml", "kept"}, {"zero.xml", "kept"}, {"/dev/null", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlParamFile file;
    file.setString("a:b", "kept");
    file.load(c.name[0] == '/' ? c.name : dir.file(c.name));  // never waits for a writer
    std::string out;
    file.getString("a:b", out, "");
    EXPECT_EQ(c.expected, out);
  }
}

// Each failed save returns false and leaves no temporary file. The directory at taken.xml is still
// a directory afterwards, and the paths without a file name also fail.
TEST(XmlParamFile, FailedSaveReportsAndLeavesNoTrace) {
  TempDir dir;
  XmlParamFile file;
  file.setString("a:b", "1");
  // A directory where the file should be: the rename cannot replace it.
  std::filesystem::create_directory(dir.file("taken.xml"));
  EXPECT_FALSE(file.save(dir.file("taken.xml")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.xml")));
  EXPECT_FALSE(file.save(dir.file("no-such-dir/out.xml")));
  EXPECT_FALSE(file.save(dir.file("")));
  EXPECT_FALSE(file.save(""));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(std::vector<std::string>{"taken.xml"}, names);
}

}  // namespace
