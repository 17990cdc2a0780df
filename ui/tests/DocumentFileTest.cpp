/*
 * Checks WriteDocument and ReadDocument on documents of three-text rows: exact bytes and a round
 * trip, the three length prefix sizes, damaged input refused with a reason in the error text, and
 * memory held in proportion to the file rather than to the row count it announces.
 */
#include <gtest/gtest.h>

#include "DocumentFile.h"

using namespace tervane;

namespace {

// Copies each row out through Row so whole documents compare with ==.
std::vector<DocumentRow> RowsOf(const Document& document) {
  std::vector<DocumentRow> rows;
  for (std::size_t r = 0; r < document.RowCount(); ++r) rows.push_back(document.Row(r));
  return rows;
}

}  // namespace

TEST(DocumentFile, TwoRowsWithEmptyTexts) {
  const std::vector<DocumentRow> rows = {{"", "00:11:22:33:44:55", "10.0.0.2"}, {"", "mac2", ""}};
  const std::string bytes = WriteDocument(rows);
  // A four-byte row count, then each text preceded by its length; an empty text is a single zero
  // byte.
  const std::string expected = std::string("\x02\x00\x00\x00", 4) + '\0' + '\x11' + "00:11:22:33:44:55" + '\x08' +
                               "10.0.0.2" + '\0' + '\x04' + "mac2" + '\0';
  EXPECT_EQ(expected, bytes);
  std::string error;
  auto back = ReadDocument(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(rows, RowsOf(*back));
}

TEST(DocumentFile, LengthPrefixForms) {
  for (std::size_t n : {0u, 254u, 255u, 65533u, 65534u, 70000u}) {
    const std::vector<DocumentRow> rows = {{std::string(n, 'x'), "", ""}};
    const std::string bytes = WriteDocument(rows);
    // For n = 254 the size is 4 + 1 + 254 + 2 = 261; for 255 it is 4 + 3 + 255 + 2 = 264; for
    // 70000 it is 4 + 7 + 70000 + 2 = 70013. The 4 is the count, the 2 the two empty texts.
    const std::size_t prefix = n < 255 ? 1 : n <= 65533 ? 3 : 7;
    EXPECT_EQ(4 + prefix + n + 2, bytes.size()) << n;
    if (n >= 255) {
      // Longer prefixes start with 0xFF; beyond 65533 their first three bytes are all 0xFF.
      EXPECT_EQ('\xFF', bytes[4]);
    }
    if (n > 65533) {
      EXPECT_EQ(std::string("\xFF\xFF\xFF", 3), bytes.substr(4, 3));
    }
    std::string error;
    auto back = ReadDocument(bytes, error);
    ASSERT_TRUE(back) << n << ": " << error;
    EXPECT_EQ(rows, RowsOf(*back));
  }
}

TEST(DocumentFile, DamagedFilesAreRefusedWithAReason) {
  const std::string good = WriteDocument({{"", "mac", "ip"}});
  // Each case pairs damaged bytes with a word the error must contain.
  const std::pair<std::string, const char*> cases[] = {
      {"", "too short"},
      {std::string("\x01\x00", 2), "too short"},
      {std::string("\xFF\xFF\xFF\xFF", 4), "negative"},
      {std::string("\x00\x00\x00\x7F", 4), "cannot hold"},  // a huge count, nothing behind it
      {good.substr(0, good.size() - 1), "runs past the end"},
      {std::string("\x01\x00\x00\x00\x05"
                   "ab\0\0",
                   9),
       "runs past the end"},
      {std::string("\x01\x00\x00\x00\xFF\x10", 6), "cannot hold"},
      {std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F\0\0", 13), "runs past the end"},
  };
  for (const auto& [bytes, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ReadDocument(bytes, error)) << testing::PrintToString(bytes);
    EXPECT_NE(std::string::npos, error.find(reason)) << error;
  }
  std::string error;
  // A zero count with nothing behind it reads as a document with no rows.
  EXPECT_TRUE(ReadDocument(std::string("\0\0\0\0", 4), error)) << "an empty document is fine";
}

TEST(DocumentFile, MemoryFollowsTheFileNotTheAnnouncedCount) {
  // A million empty rows in 3 MB, and one row of long texts: both held in a few times the
  // bytes of the file.
  constexpr std::uint32_t kRows = 1000000;
  // Three zero bytes per row, one per empty text, after a count the RowCount check below requires
  // to announce kRows.
  std::string empty = std::string("\x40\x42\x0F\x00", 4) + std::string(3 * kRows, '\0');
  std::string error;
  auto document = ReadDocument(empty, error);
  ASSERT_TRUE(document) << error;
  EXPECT_EQ(kRows, document->RowCount());
  EXPECT_EQ("", document->Text(kRows - 1, 2));
  // Here at most 5 × 3,000,004 bytes, about 15 MB.
  EXPECT_LE(document->HeldBytes(), 5 * empty.size());

  const std::string wide = WriteDocument({{std::string(100000, 't'), "mac", std::string(300, 'i')}});
  document = ReadDocument(wide, error);
  ASSERT_TRUE(document) << error;
  EXPECT_EQ("mac", document->Text(0, 1));
  EXPECT_EQ(std::string(300, 'i'), document->Text(0, 2));
  // A 100,000-character text must be held within twice the file's size.
  EXPECT_LE(document->HeldBytes(), 2 * wide.size());
}
