/*
 * Writes and reads the document file. WriteDocument puts a little-endian row count, then each
 * row's three strings with PutString's length prefix. ReadDocument walks the bytes back with
 * Reader, which refuses any read past the end. Each string read is appended to one Document text
 * with a running end offset, so Text finds a string from its neighbour's end and Row copies a
 * row's three out.
 */
#include "DocumentFile.h"

namespace tervane {
namespace {

// Appends the lowest `bytes` bytes of v, least significant first: 0x1234 with two bytes gives
// 0x34, then 0x12.
void PutLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Length prefix: one byte below 255; 0xFF and 16 bits up to 65533; else
// 0xFF, 0xFFFF and 32 bits.
void PutString(std::string& out, const std::string& s) {
  const std::size_t n = s.size();
  if (n < 0xFF) {
    PutLE(out, n, 1);
  } else if (n < 0xFFFE) {
    // A length of 300 gives 0xFF, then 0x2C 0x01, then the 300 bytes themselves.
    PutLE(out, 0xFF, 1);
    PutLE(out, n, 2);
  } else {
    PutLE(out, 0xFF, 1);
    PutLE(out, 0xFFFF, 2);
    PutLE(out, n, 4);
  }
  out += s;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Reads `count` bytes as a little-endian number and moves past them. When too few are left, the
  // position stays where it was and the result is false.
  bool Get(int count, std::uint64_t& v) {
    if (Remaining() < static_cast<std::size_t>(count)) return false;
    v = 0;
    for (int i = 0; i < count; ++i) v |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    at_ += static_cast<std::size_t>(count);
    return true;
  }
  bool GetString(std::string_view& s) {
    std::uint64_t n = 0;
    if (!Get(1, n)) return false;
    // Mirrors PutString: a first byte of 0xFF means a 16-bit length follows, and a 16-bit 0xFFFF
    // means a 32-bit one follows.
    if (n == 0xFF) {
      if (!Get(2, n)) return false;
      if (n == 0xFFFF && !Get(4, n)) return false;
    }
    // A length beyond what is left ends the read here, so no substring runs past the file.
    if (n > Remaining()) return false;
    s = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  std::size_t Remaining() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::string WriteDocument(const std::vector<DocumentRow>& rows) {
  std::string out;
  PutLE(out, static_cast<std::uint32_t>(rows.size()), 4);
  for (const DocumentRow& row : rows) {
    for (const std::string& s : row) PutString(out, s);
  }
  return out;
}

std::string_view Document::Text(std::size_t row, std::size_t column) const {
  // Each row holds three strings, so row 2, column 1 is string 7, which starts where string 6
  // ends.
  const std::size_t i = row * 3 + column;
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(text_).substr(begin, ends_[i] - begin);
}

DocumentRow Document::Row(std::size_t row) const {
  return {std::string(Text(row, 0)), std::string(Text(row, 1)), std::string(Text(row, 2))};
}

std::optional<Document> ReadDocument(std::string_view bytes, std::string& error) {
  // The ends are kept as 32-bit offsets, and the texts are never longer than the file, so a file
  // below 4 GiB keeps every offset in range.
  if (bytes.size() >= (std::uint64_t{1} << 32)) {
    error = "the file is too large to be a document";
    return std::nullopt;
  }
  Reader in(bytes);
  std::uint64_t raw = 0;
  if (!in.Get(4, raw)) {
    error = "the file is too short to hold a row count";
    return std::nullopt;
  }
  // The count is taken as signed: 0xFFFFFFFF reads as -1 and is refused below.
  const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  if (count < 0) {
    error = "the row count " + std::to_string(count) + " is negative";
    return std::nullopt;
  }
  // Every row takes at least three bytes, one per empty string.
  if (static_cast<std::uint64_t>(count) * 3 > in.Remaining()) {
    error = "the file cannot hold the " + std::to_string(count) + " rows it announces";
    return std::nullopt;
  }
  // Four bytes of string ends per string, each of which took at least one byte of the file;
  // the texts are no longer than the file.
  Document document;
  // The reservation is bounded, since the check above allows at most one row per three bytes left.
  document.ends_.reserve(static_cast<std::size_t>(count) * 3);
  for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
    for (int column = 0; column < 3; ++column) {
      std::string_view s;
      if (!in.GetString(s)) {
        error = "row " + std::to_string(r + 1) + " runs past the end of the file";
        return std::nullopt;
      }
      document.text_.append(s);
      document.ends_.push_back(static_cast<std::uint32_t>(document.text_.size()));
    }
  }
  document.text_.shrink_to_fit();
  return document;
}

}  // namespace tervane
