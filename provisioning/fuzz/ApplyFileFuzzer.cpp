// Feeds arbitrary bytes to the reader of apply files (tervanectl apply, and
// Tervane's import), then applies every line it accepted to a record through
// the edit rule. What is accepted must hold together: a MAC on every line,
// values only for settable columns, and a refusal that leaves the record as
// it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ApplyPlan.h"
#include "CAPinfo.h"
#include "Csv.h"

using namespace tervane;
using namespace tervane::provisioning;

namespace {

CAPinfo Device() {
  CAPinfo r;
  r.SetType('A');
  r.SetMac("02:00:00:00:00:01");
  r.ip = "10.0.0.2";
  r.mask = "255.255.255.0";
  r.gateway = "10.0.0.1";
  r.devName = "Lobby";
  r.channel = "6";
  r.dhcp = "1";
  return r;
}

bool SameValues(const CAPinfo& a, const CAPinfo& b) {
  return a.ip == b.ip && a.mask == b.mask && a.gateway == b.gateway && a.devName == b.devName &&
         a.channel == b.channel && a.dhcp == b.dhcp && a.reboot == b.reboot && a.modified == b.modified;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The plain CSV reader: whatever it accepts, written back and read again,
  // gives the same cells.
  std::vector<CsvRecord> records;
  CsvError csvError;
  if (ParseCsv(text, records, csvError)) {
    // Written with a byte order mark, as a spreadsheet may save it: the
    // reader drops exactly that one, whatever the first cell holds.
    std::string again = "\xEF\xBB\xBF";
    for (const CsvRecord& r : records) again += CsvLine(r.cells);
    std::vector<CsvRecord> reread;
    CsvError rereadError;
    if (!ParseCsv(again, reread, rereadError)) std::abort();
    std::size_t j = 0;
    for (const CsvRecord& r : records) {
      // An all-empty record is written as an empty line, which the reader skips.
      if (r.cells.size() == 1 && r.cells[0].empty()) continue;
      if (j >= reread.size() || reread[j].cells != r.cells) std::abort();
      ++j;
      // The formula guard reads back to the text it guarded.
      for (const std::string& cell : r.cells) {
        if (FromSpreadsheetSafe(SpreadsheetSafe(cell)) != cell) std::abort();
      }
    }
  } else if (csvError.line < 1) {
    std::abort();  // a refusal names its line
  }

  std::vector<ApplyLine> lines;
  CsvError error;
  if (!ReadApplyFile(text, lines, error)) {
    if (error.line < 1 || error.message.empty()) std::abort();
    return 0;
  }
  for (ApplyLine& line : lines) {
    if (line.mac.empty() || line.line < 1) std::abort();
    for (const FieldValue& v : line.values) {
      if (v.column < 0) std::abort();
    }
    OrderForEditing(line.values);
    CAPinfo record = Device();
    const CAPinfo before = record;
    const std::string refusal = ApplyValues(record, line.values);
    if (!refusal.empty() && !SameValues(before, record)) std::abort();  // all or nothing
    // A line its values alone refuse is never stored.
    if (refusal.empty() && !CheckValues(line.values).empty()) std::abort();
  }
  return 0;
}
