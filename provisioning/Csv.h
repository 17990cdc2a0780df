#pragma once
// CSV as RFC 4180 writes it: fields separated by commas, records by CR LF
// (a bare LF or a bare CR is read too), a field quoted when it holds a comma,
// a quote or a line break, with its quotes doubled.

#include <string>
#include <string_view>
#include <vector>

namespace tervane::provisioning {

struct CsvRecord {
  int line = 0;  // the file line the record starts on, from 1
  std::vector<std::string> cells;
};

struct CsvError {
  int line = 0;
  std::string message;
};

// Splits `text` into records; empty lines are skipped and a UTF-8 byte order
// mark at the start is dropped. False with the line and the reason on a
// quote left open or text after a closing quote.
bool ParseCsv(std::string_view text, std::vector<CsvRecord>& records, CsvError& error);

// One field, quoted where needed.
std::string CsvField(std::string_view text);
// The fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// A spreadsheet reads a cell that starts with '=', '+', '-', '@', a tab or a
// carriage return as a formula. Such a cell is written with a leading '\''
// (which spreadsheets take as "text follows"), and so is one that starts
// with '\'' itself, so that reading it back always gives the text written:
// FromSpreadsheetSafe(SpreadsheetSafe(t)) == t for every t.
std::string SpreadsheetSafe(std::string_view text);
// The cell's text with that '\'' removed: a cell that starts with '\'' and then
// one of the characters above, '\'' included.
std::string FromSpreadsheetSafe(std::string_view cell);

}  // namespace tervane::provisioning
