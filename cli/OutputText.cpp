/*
 * Writes device text (Latin-1) out as UTF-8 for JSON and terminal tables. JsonString escapes byte
 * by byte, and FormatJsonArray builds on it. FormatTextTable measures widths on the Latin-1 input
 * but prints each cell through TerminalText, so widths count characters rather than UTF-8 bytes.
 */
#include "OutputText.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "DeviceText.h"

namespace tervane::cli {
namespace {

// Covers C0, DEL and the C1 range 0x80 to 0x9F; testing single bytes is enough because a Latin-1
// byte is a whole character.
bool IsControl(unsigned char c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string TerminalText(std::string_view latin1) {
  return provisioning::Utf8FromLatin1(provisioning::PrintableLatin1(latin1));
}

std::string JsonString(std::string_view latin1) {
  std::string out = "\"";
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else {
      // Each other byte is converted alone, so 0xE9 becomes the two bytes C3 A9.
      out += provisioning::Utf8FromLatin1(std::string_view(&ch, 1));
    }
  }
  return out + "\"";
}

std::string FormatJsonArray(const std::vector<JsonObject>& objects) {
  if (objects.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t o = 0; o < objects.size(); ++o) {
    JsonObject fields = objects[o];
    // A copy is sorted, leaving the caller's object untouched; stable sorting keeps fields of the
    // same name in their given order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const JsonField& a, const JsonField& b) { return a.name < b.name; });
    out += "    {\n";
    for (std::size_t f = 0; f < fields.size(); ++f) {
      out += "        " + JsonString(fields[f].name) + ": ";
      // A set number wins over the text and is written unquoted.
      out += fields[f].number ? std::to_string(*fields[f].number) : JsonString(fields[f].text);
      out += f + 1 < fields.size() ? ",\n" : "\n";
    }
    out += o + 1 < objects.size() ? "    },\n" : "    }\n";
  }
  return out + "]\n";
}

std::string FormatTextTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  // Widths in characters: a Latin-1 byte is one character, whatever its UTF-8 length.
  std::vector<std::size_t> width(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      text += TerminalText(cells[c]);
      if (c + 1 < cells.size()) text += std::string(width[c] - cells[c].size() + 2, ' ');
    }
    return text + "\n";
  };
  std::string out = line(header);
  for (const auto& row : rows) out += line(row);
  return out;
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace tervane::cli
