#pragma once
// Tervane's document file: the grid's rows as the Type, MAC and IP texts.
// A 32-bit little-endian row count, then three length-prefixed strings per
// row. No header.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane {

using DocumentRow = std::array<std::string, 3>;  // Type text, MAC, IP

std::string WriteDocument(const std::vector<DocumentRow>& rows);

// The rows of a document read from a file, kept as one text and the end of each string in it,
// so that it takes memory in proportion to the file (at most about five bytes per file byte),
// whatever row count the file announces.
class Document {
 public:
  std::size_t RowCount() const { return ends_.size() / 3; }
  std::string_view Text(std::size_t row, std::size_t column) const;
  DocumentRow Row(std::size_t row) const;
  // The bytes allocated for the rows.
  std::size_t HeldBytes() const { return text_.capacity() + ends_.capacity() * sizeof(std::uint32_t); }

 private:
  friend std::optional<Document> ReadDocument(std::string_view bytes, std::string& error);
  std::string text_;
  std::vector<std::uint32_t> ends_;  // three per row
};

// Reads a whole document. A truncated file, a negative row count, a count
// that the file cannot hold, a string running past the end, or a file of
// 4 GiB or more gives nothing, with the reason in `error`; nothing is
// allocated beyond what the file itself holds.
std::optional<Document> ReadDocument(std::string_view bytes, std::string& error);

}  // namespace tervane
