#pragma once
// The one JSON writer, the one table writer and the CSV of tervanectl's data
// output. Every text they take is device text (Latin-1, one byte a
// character, any byte possible) and comes out as UTF-8.
//
// JSON and CSV carry the device's text exactly, so that what a script reads
// it can write back; JSON escapes every control character (C0, DEL and C1)
// as \uXXXX. A table is for a terminal, and so is CSV written to one: there
// every control character shows as '?'.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::cli {

// Device text for a terminal: UTF-8 with every control character as '?'.
std::string TerminalText(std::string_view latin1);

// One field of a JSON object: a text, or a whole number where `number` is set.
struct JsonField {
  std::string name;
  std::string text;  // device text (Latin-1)
  std::optional<long long> number;
};
using JsonObject = std::vector<JsonField>;

// A text as a JSON string literal, quotes included.
std::string JsonString(std::string_view latin1);

// An array of objects, four spaces of indent a level, the names of each
// object in alphabetical order; "[]\n" when there are none.
std::string FormatJsonArray(const std::vector<JsonObject>& objects);

// A header line and one line per row, the columns padded with spaces to the
// widest text in characters. Cells are shown through TerminalText.
std::string FormatTextTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

// Whether standard output is a terminal, where CSV shows controls as '?'
// (provisioning::CsvOfDeviceText does the CSV).
bool StdoutIsTerminal();

}  // namespace tervane::cli
