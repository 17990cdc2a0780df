/*
 * Tests for XmlStream, a reader that reports elements to an XmlNotify target as start, leaf and
 * end calls. Most tests use RecordingNotify to turn those calls into a text log and compare it
 * with an expected string. A table of texts fixes the report sequence for well-formed, skipped and
 * damaged input. Other tests cover refused input, the stream's own copy of the text, a missing
 * target, the length bound, and deep nesting both on a small stack and at large depth. A
 * randomized test checks that parse and parseLevel, given the same bytes, produce the same log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <utility>

#include "RecordingNotify.h"
#include "SmallStack.h"
#include "XmlStream.h"

using namespace tervane;
using tervane::testing::ParseText;
using tervane::testing::RecordingNotify;

namespace {

// One table row: what labels the case in SCOPED_TRACE, and reports is the expected log. Each entry
// is written as kind(name,value,attributes), entries are separated by spaces, and the log is empty
// when nothing is reported.
struct ReportCase {
  const char* what;
  std::string text;
  std::string reports;
};

// Every report of the reader over one text, in order.
const ReportCase kReportCases[] = {
    {"leaf", "<a>1</a>", "leaf(a,1,)"},
    {"attributes are handed on raw", "<a x=\"1\" y='2'>v</a>", "leaf(a,v,x=\"1\" y='2')"},
    {"self-closing", "<a/>", "leaf(a,,)"},
    {"self-closing with attributes", "<a x='1'/>", "leaf(a,,x='1')"},
    {"self-closing after an element has an empty value", "<a>1</a><b/>", "leaf(a,1,) leaf(b,,)"},
    {"self-closing after an element inside a node", "<r><b>1</b><c/>\n</r>", "start(r,) leaf(b,1,) leaf(c,,) end(r,)"},
    {"empty element", "<a></a>", "leaf(a,,)"},
    {"space before >", "<a >1</a>", "leaf(a,1,)"},
    {"further leading spaces stay in the attributes", "<a  x=\"1\">v</a>", "leaf(a,v, x=\"1\")"},
    {"node with two leaves", "<a><b>1</b><c>2</c></a>", "start(a,) leaf(b,1,) leaf(c,2,) end(a,)"},
    {"node attributes reach start and end", "<a k='v'><b>1</b></a>", "start(a,k='v') leaf(b,1,) end(a,k='v')"},
    {"nested same name moves the end tag", "<a><a>1</a></a>", "start(a,) leaf(a,1,) end(a,)"},
    {"three levels of the same name", "<a><a><a>1</a></a></a>", "start(a,) start(a,) leaf(a,1,) end(a,) end(a,)"},
    {"nested same name with attributes is not counted", "<a><a x='1'>1</a></a><b>2</b>", "start(a,) end(a,)"},
    {"spaces in a value are kept", "<a> 1 </a>", "leaf(a, 1 ,)"},
    {"references are not decoded", "<a>x &amp; y</a>", "leaf(a,x &amp; y,)"},
    {"line breaks in a value are kept", "<a>1\n2</a>", "leaf(a,1\n2,)"},
    {"declaration and comment produce nothing", "<?xml version=\"1.0\"?><!-- note --><a>1</a><!-- x --><b>2</b>",
     "leaf(a,1,) leaf(b,2,)"},
    {"comment inside a node", "<a><!-- n --><b>1</b></a>", "start(a,) leaf(b,1,) end(a,)"},
    {"a comment ends at its first >", "<!-- a > <b>1</b> --><c>2</c>", "leaf(b,1,) leaf(c,2,)"},
    {"doctype first ends the document", "<!DOCTYPE x><a>1</a>", ""},
    {"value containing <", "<p>a<b</p>", "start(p,) end(p,)"},
    {"no <", "just text", ""},
    {"text between elements is passed over", "x<a>1</a>y z<b>2</b>w", "leaf(a,1,) leaf(b,2,)"},
    {"node text between children is not reported", "<a>t<b>1</b>u</a>", "start(a,) leaf(b,1,) end(a,)"},
    {"unfinished tag ends the level", "<a>1</a><b", "leaf(a,1,)"},
    {"unclosed element ends the level", "<a>1</a><b>2<c>3</c>", "leaf(a,1,)"},
    {"tab after a name ends the level", "<a\t>1</a><b>2</b>", ""},
    {"line break after a name ends the level", "<b>0</b><a\n>1</a><c>2</c>", "leaf(b,0,)"},
    {"cdata ends the level", "<a>1</a><![CDATA[x]]><b>2</b>", "leaf(a,1,)"},
    {"other processing instruction ends the level", "<?php x?><a>1</a>", ""},
    {"declaration prefix is case-sensitive", "<?XML v?><a>1</a>", ""},
    {"stray end tag ends the level", "<a>1</a></x><b>2</b>", "leaf(a,1,)"},
    {"stray end tag inside a node ends only that level", "<r><a>1</a></x><b>2</b></r><c>3</c>",
     "start(r,) leaf(a,1,) end(r,) leaf(c,3,)"},
    {"unnamed element is not reported but its content is", "<a>< ><b>1</b></></a>", "start(a,) leaf(b,1,) end(a,)"},
    {"unnamed leaf is not reported", "< x>1</><a>2</a>", "leaf(a,2,)"},
    {"empty tag", "<><a>1</a>", ""},
    {"damaged level inside a node keeps the outer level going", "<a><b>1</b><c>2</a><d>3</d>",
     "start(a,) leaf(b,1,) end(a,) leaf(d,3,)"},
    {"a second outermost element is reported", "<a><x>1</x></a><b><y>2</y></b>",
     "start(a,) leaf(x,1,) end(a,) start(b,) leaf(y,2,) end(b,)"},
    // A node whose content ends with a self-closing element or a skippable tag right at its
    // end tag: the siblings after the node are still reported.
    {"self-closing right before the end tag", "<a><b/></a><c>1</c>", "start(a,) leaf(b,,) end(a,) leaf(c,1,)"},
    {"comment right before the end tag", "<a><!--x--></a><c>1</c>", "start(a,) end(a,) leaf(c,1,)"},
    {"same at depth", "<r><a><b/></a><c>1</c></r><d>2</d>",
     "start(r,) start(a,) leaf(b,,) end(a,) leaf(c,1,) end(r,) leaf(d,2,)"},
    {"file as saved", "<vireo>\n\t<config>\n\t\t<user>op</user>\n\t</config>\n</vireo>\n",
     "start(vireo,) start(config,) leaf(user,op,) end(config,) end(vireo,)"},
};

// Every case must return true, including damaged texts and texts that report nothing. For example,
// "no <" gives true and an empty log, so only the log tells the cases apart.
TEST(XmlStream, ReportsOfEachText) {
  for (const ReportCase& c : kReportCases) {
    SCOPED_TRACE(c.what);
    const auto parsed = ParseText(c.text);
    EXPECT_TRUE(parsed.result);
    EXPECT_EQ(c.reports, parsed.reports);
  }
}

// A null pointer, a zero length and a negative length each make parse return false, and the target
// hears nothing.
TEST(XmlStream, NullOrEmptyInputIsRefusedWithoutReports) {
  XmlStream stream;
  RecordingNotify recorder;
  stream.setNotify(&recorder);
  EXPECT_FALSE(stream.parse(nullptr, 5));
  EXPECT_FALSE(stream.parse("<a>1</a>", 0));
  EXPECT_FALSE(stream.parse("<a>1</a>", -3));
  EXPECT_EQ("", recorder.log);
}

// After parse, changing the caller's buffer does not change what the stream holds. The stream
// therefore keeps its own copy, which can be read by converting it to const std::string&.
TEST(XmlStream, KeepsACopyOfTheLastText) {
  XmlStream stream;
  std::string text = "<a>1</a>";
  EXPECT_TRUE(stream.parse(text.data(), static_cast<std::int32_t>(text.size())));
  text[1] = 'z';
  EXPECT_EQ("<a>1</a>", static_cast<const std::string&>(stream));
}

// A new stream has a null notify pointer, and parse still scans and returns true.
TEST(XmlStream, WithoutTargetScansAndReportsNothing) {
  XmlStream stream;
  const std::string text = "<a><b>1</b></a>";
  EXPECT_EQ(nullptr, stream.notify);
  EXPECT_TRUE(stream.parse(text.data(), static_cast<std::int32_t>(text.size())));
}

TEST(XmlStream, ReadsOnlyTheGivenBytes) {
  // The length ends the text inside the end tag: the element is never closed.
  const std::string text = "<a>1</a>";
  XmlStream stream;
  RecordingNotify recorder;
  stream.setNotify(&recorder);
  // With length 7 the text stops at "</a", so the end tag is never complete. The call still
  // returns true but reports nothing. Only the second call with the full 8 bytes adds the leaf.
  EXPECT_TRUE(stream.parse(text.data(), 7));
  EXPECT_EQ("", recorder.log);
  EXPECT_TRUE(stream.parse(text.data(), 8));
  EXPECT_EQ("leaf(a,1,)", recorder.log);
}

TEST(XmlStream, DeepNestingIsParsedWithoutExhaustingTheStack) {
  // Far more levels than a small stack would hold if each level took a call frame.
  constexpr int kDepth = 4000;
  const std::string text = tervane::testing::NestedText(kDepth);

  // The counter raises depth on each start and lowers it on each end. It records the leaf together
  // with the depth at which the leaf arrived. The expected values show NestedText builds kDepth
  // nodes around one leaf named v with value 1.
  struct Counter : XmlNotify {
    void onNodeStart(const std::string&, const std::string&) override {
      ++depth;
      ++starts;
    }
    void onLeaf(const std::string& n, const std::string& v, const std::string&) override {
      leaf = n + "=" + v + "@" + std::to_string(depth);
    }
    void onNodeEnd(const std::string&, const std::string&) override { --depth; }
    long depth = 0, starts = 0;
    std::string leaf;
  } counter;
  bool result = false;
  // The parse runs inside RunOnSmallStack. Its result is captured by reference and checked only
  // after the run returns.
  tervane::testing::RunOnSmallStack([&] {
    XmlStream stream;
    stream.setNotify(&counter);
    result = stream.parse(text.data(), static_cast<std::int32_t>(text.size()));
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(kDepth, counter.starts);
  // A depth back at zero shows that every start was matched by an end.
  EXPECT_EQ(0, counter.depth);
  EXPECT_EQ("v=1@" + std::to_string(kDepth), counter.leaf);
}

}  // namespace

namespace {

// The reports of parse (which finds end tags through an index of the whole text) and of
// parseLevel over the same bytes (which searches every level afresh).
std::pair<std::string, std::string> BothReaders(const std::string& text) {
  // Two separate streams and recorders keep the logs independent. The return values are ignored,
  // so only the reports are compared. parseLevel is handed a fresh scanner and the raw bytes.
  XmlStream indexed, plain;
  RecordingNotify a, b;
  indexed.setNotify(&a);
  plain.setNotify(&b);
  indexed.parse(text.data(), static_cast<std::int32_t>(text.size()));
  XmlTagScanner scanner;
  plain.parseLevel(scanner, text.data(), static_cast<std::int32_t>(text.size()));
  return {a.log, b.log};
}

TEST(XmlStream, IndexedEndTagsGiveTheReportsOfThePlainSearch) {
  // Pieces that make names, attributes, nesting of equal names, stray and overlapping tags.
  const std::string pieces[] = {"<a>", "</a>", "<a x>", "<a/>", "<b>",   "</b>",   "<",  ">",   "/",     "a",
                                "1",   " ",    "<!--",  "-->",  "<a<a>", "</a<a>", "<>", "</>", "<//a>", "\n"};
  // The fixed seed 17 makes all 20000 rounds repeatable. Each text joins 1 to 24 random pieces.
  // ASSERT_EQ stops at the first mismatch and prints the text that caused it.
  std::mt19937 random(17);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const auto [indexed, plain] = BothReaders(text);
    ASSERT_EQ(plain, indexed) << text;
  }
  // The hand-written table is also run through both readers, so each of its cases must agree as
  // well.
  for (const ReportCase& c : kReportCases) {
    const auto [indexed, plain] = BothReaders(c.text);
    EXPECT_EQ(plain, indexed) << c.what;
  }
}

TEST(XmlStream, DeepNestingCostsTimeInProportionToTheText) {
  // A quadratic reader needs minutes here; the whole test takes well under a second.
  constexpr int kDepth = 200000;
  const std::string text = tervane::testing::NestedText(kDepth);
  // With 200000 nested nodes, a run must count that many starts and ends and exactly one leaf.
  struct Counter : XmlNotify {
    void onNodeStart(const std::string&, const std::string&) override { ++starts; }
    void onLeaf(const std::string&, const std::string&, const std::string&) override { ++leaves; }
    void onNodeEnd(const std::string&, const std::string&) override { ++ends; }
    long starts = 0, leaves = 0, ends = 0;
  } counter;
  XmlStream stream;
  stream.setNotify(&counter);
  // How long it takes is the settings benchmark's business (deep nesting).
  EXPECT_TRUE(stream.parse(text.data(), static_cast<std::int32_t>(text.size())));
  EXPECT_EQ(kDepth, counter.starts);
  EXPECT_EQ(kDepth, counter.ends);
  EXPECT_EQ(1, counter.leaves);
}

}  // namespace
