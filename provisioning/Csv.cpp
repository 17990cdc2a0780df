#include "Csv.h"

namespace tervane::provisioning {

namespace {

// The length of the line end at `i` (CR LF, LF, or a CR alone, as old Mac
// files have), or 0 where there is none.
std::size_t LineEndAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == '\n') return 1;
  if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  return 0;
}

}  // namespace

bool ParseCsv(std::string_view text, std::vector<CsvRecord>& records, CsvError& error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  records.clear();
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    // An empty line holds no record.
    if (const std::size_t end = LineEndAt(text, i)) {
      i += end;
      ++line;
      continue;
    }
    CsvRecord record;
    record.line = line;
    std::string cell;
    for (;;) {
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            error = {opened, "a quoted field is not closed"};
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Line breaks inside quotes are data; they still count as lines.
          if (const std::size_t end = LineEndAt(text, i)) {
            cell.append(text.substr(i, end));
            i += end;
            ++line;
            continue;
          }
          cell += text[i++];
        }
        if (i < text.size() && text[i] != ',' && LineEndAt(text, i) == 0) {
          error = {line, "text after the closing quote of a field"};
          return false;
        }
      } else {
        while (i < text.size() && text[i] != ',' && LineEndAt(text, i) == 0) cell += text[i++];
      }
      record.cells.push_back(std::move(cell));
      cell.clear();
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // End of the record: a line end or the end of the text.
      i += LineEndAt(text, i);
      ++line;
      break;
    }
    records.push_back(std::move(record));
  }
  return true;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += CsvField(fields[i]);
  }
  return out + "\r\n";
}

namespace {

bool StartsFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r'").find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string SpreadsheetSafe(std::string_view text) {
  return StartsFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string FromSpreadsheetSafe(std::string_view cell) {
  if (cell.size() >= 2 && cell.front() == '\'' && StartsFormula(cell.substr(1))) cell.remove_prefix(1);
  return std::string(cell);
}

}  // namespace tervane::provisioning
