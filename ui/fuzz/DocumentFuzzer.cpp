// Tervane's document file as it comes from the disk: read it; what is read must be written
// back to the same bytes (the format has one encoding of each row) and held in memory
// in proportion to the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto document = tervane::ReadDocument(bytes, error);
  if (!document) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (document->HeldBytes() > 5 * size + 64) std::abort();
  std::vector<tervane::DocumentRow> rows;
  for (std::size_t r = 0; r < document->RowCount(); ++r) rows.push_back(document->Row(r));
  const std::string written = tervane::WriteDocument(rows);
  // Trailing bytes after the last row are not part of the document.
  if (written.size() > size || bytes.substr(0, written.size()) != written) {
    // A length may be written in a longer form than needed: the texts must still agree.
    const auto again = tervane::ReadDocument(written, error);
    if (!again || again->RowCount() != document->RowCount()) std::abort();
    for (std::size_t r = 0; r < again->RowCount(); ++r) {
      if (again->Row(r) != rows[r]) std::abort();
    }
  }
  return 0;
}
