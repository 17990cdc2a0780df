/*
 * Tests for XmlTagScanner, which walks a piece of text given to set and records where things lie
 * as indices. It tracks tag open and close, end tag open and close, the name, attribute and
 * content ranges, and a cursor for the next scan. The tests check a new scanner's defaults, the
 * window rules of find, how one tag splits into name and attributes, and how scanNext moves the
 * cursor and when it fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "XmlTagScanner.h"

using namespace tervane;

namespace {

// set must accept the text. The scanner points into the caller's string (rest later returns
// text.data() + 23), so that string must outlive the returned scanner.
XmlTagScanner Over(const std::string& text) {
  XmlTagScanner sc;
  EXPECT_TRUE(sc.set(text.data(), static_cast<std::int32_t>(text.size())));
  return sc;
}

// All ten indices start at -1. On a scanner without a piece, rest returns null and sets remaining
// to 0 whatever it held before.
TEST(XmlTagScanner, NewScannerHasNoPieceAndUnsetIndices) {
  const XmlTagScanner sc;
  EXPECT_EQ(nullptr, sc.text);
  EXPECT_EQ(0, sc.length);
  EXPECT_EQ(0, sc.cursor);
  for (std::int32_t index : {sc.tagOpen, sc.tagClose, sc.endTagOpen, sc.endTagClose, sc.nameFirst, sc.nameLast,
                             sc.attrFirst, sc.attrLast, sc.contentFirst, sc.contentLast}) {
    EXPECT_EQ(-1, index);
  }
  std::int32_t remaining = 7;
  EXPECT_EQ(nullptr, sc.rest(remaining));
  EXPECT_EQ(0, remaining);
  EXPECT_FALSE(sc.isSelfClosing());
  EXPECT_FALSE(sc.contentHasTag());
  EXPECT_EQ(-1, sc.find('<', 0));
}

// A refused set leaves text, length and cursor as they were. An accepted set resets the cursor to
// 0 but keeps the index fields from the previous scan, so they mean nothing until scanNext runs
// again.
TEST(XmlTagScanner, SetRefusesNullOrEmptyAndKeepsIndices) {
  const std::string text = "<a>1</a> <b/>";
  XmlTagScanner sc = Over(text);
  ASSERT_TRUE(sc.scanNext());
  const XmlTagScanner before = sc;
  EXPECT_FALSE(sc.set(nullptr, 4));
  EXPECT_FALSE(sc.set(text.data(), 0));
  EXPECT_EQ(before.text, sc.text);
  EXPECT_EQ(before.length, sc.length);
  EXPECT_EQ(before.cursor, sc.cursor);

  EXPECT_TRUE(sc.set(text.data() + 9, 4));
  EXPECT_EQ(0, sc.cursor);
  EXPECT_EQ(before.contentFirst, sc.contentFirst) << "index fields survive set";
}

struct FindCase {
  std::string pattern;
  std::int32_t from, count, expected;
};

// find(pattern, from, count) takes count -1 as "to the end". A match must lie wholly inside [from,
// from+count) and inside the 9 bytes. For example, "<" from 0 with count 2 misses the '<' at 2,
// while count 3 finds it. A negative from, a zero or below -1 count, or an empty pattern all give
// -1.
TEST(XmlTagScanner, FindStaysWithinTheWindowAndThePiece) {
  const std::string text = "ab<cd>ab<";  // length 9
  const XmlTagScanner sc = Over(text);
  const FindCase cases[] = {
      {"<", 0, -1, 2},   {"<", 3, -1, 8},  {"<", 8, -1, 8},    {"<", 9, -1, -1},   {"<", 10, -1, -1},
      {"<", -1, -1, -1}, {"<", -1, 4, -1}, {"<", 0, 2, -1},    {"<", 0, 3, 2},     {"<", 3, 5, -1},
      {"<", 3, 6, 8},    {"<", 3, 100, 8}, {"<", 0, 0, -1},    {"<", 0, -2, -1},   {"ab<", 1, -1, 6},
      {"ab<", 6, 2, -1}, {"ab<", 6, 3, 6}, {"<cd>", 0, -1, 2}, {"b<x", 0, -1, -1}, {"ab<cd>ab<!", 0, -1, -1},
      {"", 0, -1, -1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE("find(" + c.pattern + "," + std::to_string(c.from) + "," + std::to_string(c.count) + ")");
    EXPECT_EQ(c.expected, sc.find(c.pattern, c.from, c.count));
  }
}

struct TagCase {
  std::string text;
  std::string name, attributes;
  bool selfClosing, skippable;
};

// The name ends at the first space, and only that one space is dropped: "<a  b>" keeps " b" as
// attributes. A tab does not end the name. A final '/' marks self-closing and is left out, but
// "</x>" has the name "/x". Declarations and comments are skippable, and their closing "?" or "--"
// stays in the attributes.
TEST(XmlTagScanner, NameAndAttributesOfATag) {
  const TagCase cases[] = {
      {"<a/>", "a", "", true, false},
      {"<a x='1'/>", "a", "x='1'", true, false},
      {"<a x=\"1\" y='2'>", "a", "x=\"1\" y='2'", false, false},
      {"<a >", "a", "", false, false},
      {"<a  b>", "a", " b", false, false},
      {"<a\tb=1>", "a\tb=1", "", false, false},
      {"< a>", "", "a", false, false},
      {"<>", "", "", false, false},
      {"</>", "", "", true, false},
      {"</x>", "/x", "", false, false},
      {"<?xml version=\"1.0\"?>", "?xml", "version=\"1.0\"?", false, true},
      {"<?xm>", "?xm", "", false, false},
      {"<!-- note -->", "!--", "note --", false, true},
      {"<!---->", "!----", "", false, true},
      {"<!-->", "!--", "", false, true},
      {"<!- x>", "!-", "x", false, false},
      {"<![CDATA[x]]>", "![CDATA[x]]", "", false, false},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Followed by its own end tag so that ordinary elements scan fully.
    const std::string text = c.text + "</" + c.name + ">";
    XmlTagScanner sc = Over(text);
    sc.scanNext();
    EXPECT_EQ(0, sc.tagOpen);
    // tagClose is the index of the tag's '>', which is the last byte of c.text.
    EXPECT_EQ(static_cast<std::int32_t>(c.text.size()) - 1, sc.tagClose);
    EXPECT_EQ(c.name, sc.name());
    EXPECT_EQ(c.attributes, sc.attributes());
    EXPECT_EQ(c.selfClosing, sc.isSelfClosing());
    EXPECT_EQ(c.skippable, sc.isSkippable());
  }
}

// Trace: '<' sits at 3, the start tag's '>' at 10, and "</ab>" spans 16 to 20. The content is
// 11..15, "v<i/>", and contentHasTag is true because of the inner '<'. The cursor skips " \n" to
// the next '<' at 23, so 4 bytes remain. After the self-closing c, the cursor is at 27, the text's
// length.
TEST(XmlTagScanner, ScanNextLocatesTagsContentAndNextCursor) {
  const std::string text = " x <ab k=1>v<i/></ab> \n<c/>";
  XmlTagScanner sc = Over(text);
  ASSERT_TRUE(sc.scanNext());
  EXPECT_EQ(3, sc.tagOpen);
  EXPECT_EQ(10, sc.tagClose);
  EXPECT_EQ(16, sc.endTagOpen);
  EXPECT_EQ(20, sc.endTagClose);
  EXPECT_EQ("v<i/>", sc.content());
  EXPECT_TRUE(sc.contentHasTag());
  EXPECT_EQ(23, sc.cursor) << "at the next <";

  std::int32_t remaining = 0;
  const char* rest = sc.rest(remaining);
  EXPECT_EQ(text.data() + 23, rest);
  EXPECT_EQ(4, remaining);

  ASSERT_TRUE(sc.scanNext());
  EXPECT_EQ("c", sc.name());
  EXPECT_EQ(-1, sc.contentFirst) << "a self-closing element clears the content of the last one";
  EXPECT_EQ(-1, sc.contentLast);
  EXPECT_EQ(27, sc.cursor);
  EXPECT_EQ(text.data() + 27, sc.rest(remaining));
  EXPECT_EQ(0, remaining);
  EXPECT_FALSE(sc.scanNext());
}

// When only spaces follow, the cursor stays at 7, the end tag's '>', and the next scan fails.
TEST(XmlTagScanner, WithoutAFollowingTagTheCursorStaysOnTheEndTag) {
  const std::string text = "<a>1</a>  ";
  XmlTagScanner sc = Over(text);
  ASSERT_TRUE(sc.scanNext());
  EXPECT_EQ(7, sc.cursor);
  EXPECT_FALSE(sc.scanNext());
}

TEST(XmlTagScanner, ScanFailsWithoutTagOrEndTag) {
  // The failures are: no '<' at all, an unfinished tag, an end tag with the wrong name, an end tag
  // missing its '>', and a line break right after the name.
  for (const std::string text : {"no tag", "text <a", "<a>1</b>", "<a>1</a", "<a\n>1</a>"}) {
    SCOPED_TRACE(text);
    XmlTagScanner sc = Over(text);
    EXPECT_FALSE(sc.scanNext());
  }
}

}  // namespace
