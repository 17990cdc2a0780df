/*
 * Reads an apply file into one ApplyLine per device and works out what a line's values do to a
 * device record. ReadApplyFile checks that the whole text is UTF-8 and splits it with ParseCsv. It
 * then maps the header cells to the mac column and the settable columns, and turns each data row's
 * non-empty cells into Latin-1 FieldValues in editing order. ApplyValues runs the values one by
 * one through ApplyEdit on a copy and writes the copy back only when every value was stored;
 * CheckValues and EditForDevice both go through it, EditForDevice after dropping the values the
 * device already holds.
 */
#include "ApplyPlan.h"

#include <algorithm>
#include <map>

#include "CAPinfo.h"
#include "DeviceColumns.h"
#include "DeviceText.h"
#include "EditRules.h"
#include "MacText.h"

namespace tervane::provisioning {
namespace {

std::string FieldName(int column) { return std::string(kColumns[static_cast<std::size_t>(column)].field); }

// Lowers ASCII letters only, going through unsigned char so that bytes above 0x7F never reach
// tolower as negative values; this makes "MAC", "Mac" and "mac" one header name.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The line a byte offset lies on, counting line ends as the CSV reader does.
int LineOfOffset(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Whether a value equals the device's own text for its field.
bool SameAsDevice(const CAPinfo& device, const FieldValue& f) {
  switch (f.column) {
    case kColIp:
    case kColMask:
    case kColGateway:
    case kColDevName:
      return f.value == CellText(device, f.column);
    // An exact match always counts; only where the reply format carries the channel are both sides
    // put through ChannelText, so "Auto" and "0" match there.
    case kColChannel:
      // A device that reports no channel cannot be said to have this one.
      return f.value == device.channel ||
             (CarriesChannelAndDhcp(device.format) && ChannelText(f.value) == ChannelText(device.channel));
    case kColDhcp:
      return f.value == device.dhcp;
    default:
      return false;  // reboot is no text of the device
  }
}

// Strips spaces and tabs only; input that is all blanks gives "".
std::string Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

}  // namespace

int SettableColumn(std::string_view field) {
  const int column = ColumnOfField(field);
  // "mac" also comes back as -1 here, which is why ReadApplyFile tests for it by name.
  if (column < 0 || column == kColType || column == kColMac || column == kColSsid) return -1;
  return column;
}

std::string SettableFieldList() {
  std::string out;
  for (const ColumnSpec& entry : kColumns) {
    if (SettableColumn(entry.field) < 0) continue;
    if (!out.empty()) out += ", ";
    out += entry.field;
  }
  return out;
}

bool ReadApplyFile(std::string_view text, std::vector<ApplyLine>& lines, CsvError& error) {
  // Cleared first; a failure partway leaves in place the lines read before the faulty one.
  lines.clear();
  // The whole text is checked before it is split, so a Latin-1 file is named as such, at the line
  // of its first bad byte as ParseCsv counts lines.
  if (auto bad = FirstNonUtf8(text)) {
    error = {LineOfOffset(text, *bad),
             "the file is not UTF-8 text (save it as UTF-8; it may be Latin-1 or another "
             "code page)"};
    return false;
  }
  std::vector<CsvRecord> records;
  if (!ParseCsv(text, records, error)) return false;
  if (records.empty()) {
    error = {1, "the file is empty; it needs a header line with a mac column"};
    return false;
  }
  const CsvRecord& header = records.front();
  int macCell = -1;
  std::vector<std::pair<std::size_t, int>> settable;  // cell index, column
  std::map<std::string, std::size_t> cellOfName;      // the columns taken, by lower-case name
  for (std::size_t i = 0; i < header.cells.size(); ++i) {
    const std::string name = Lower(Trimmed(header.cells[i]));
    const int column = SettableColumn(name);
    // Unknown columns are skipped before the duplicate check, so two columns both named interface
    // are let through.
    if (name != "mac" && column < 0) continue;
    if (auto [it, fresh] = cellOfName.emplace(name, i); !fresh) {
      error = {header.line, "the column " + name + " is named twice (columns " + std::to_string(it->second + 1) +
                                " and " + std::to_string(i + 1) + ")"};
      return false;
    }
    if (name == "mac") {
      macCell = static_cast<int>(i);
    } else {
      settable.emplace_back(i, column);
    }
  }
  if (macCell < 0) {
    error = {header.line, "the header line has no mac column"};
    return false;
  }
  // Keyed by MacKey, so "02:0a" and " 02:0A " are one device; the message quotes the later line's
  // MAC as trimmed.
  std::map<std::string, int> firstLineOf;  // MacKey -> line
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    // A record of blank cells names no device: spreadsheets save such lines below the last row.
    if (std::all_of(record.cells.begin(), record.cells.end(), [](const std::string& c) { return Trimmed(c).empty(); }))
      continue;
    ApplyLine out;
    out.line = record.line;
    // Rows shorter than the header read empty cells for the missing columns, which leaves those
    // values unset.
    const auto cell = [&](std::size_t i) { return i < record.cells.size() ? record.cells[i] : std::string(); };
    // The MAC is trimmed before its formula guard is removed. Value cells below are not trimmed,
    // so a cell holding a single space is passed on as a value.
    out.mac = FromSpreadsheetSafe(Trimmed(cell(static_cast<std::size_t>(macCell))));
    if (out.mac.empty()) {
      error = {record.line, "no MAC"};
      return false;
    }
    if (auto latin1 = Latin1FromUtf8(out.mac)) {
      out.mac = std::move(*latin1);
    } else {
      error = {record.line, "mac: a character the devices cannot hold (their text is Latin-1)"};
      return false;
    }
    if (auto [it, fresh] = firstLineOf.emplace(MacKey(out.mac), record.line); !fresh) {
      error = {record.line, "MAC " + out.mac + " is already on line " + std::to_string(it->second)};
      return false;
    }
    for (const auto& [index, column] : settable) {
      const std::string raw = FromSpreadsheetSafe(cell(index));
      if (raw.empty()) continue;
      auto latin1 = Latin1FromUtf8(raw);
      if (!latin1) {
        error = {record.line, FieldName(column) + ": a character the devices cannot hold (their text is Latin-1)"};
        return false;
      }
      out.values.push_back({column, std::move(*latin1)});
    }
    OrderForEditing(out.values);
    lines.push_back(std::move(out));
  }
  return true;
}

void OrderForEditing(std::vector<FieldValue>& values) {
  // stable_partition keeps the relative order within both groups, so reboot and dhcp stay in the
  // order the header gave them.
  std::stable_partition(values.begin(), values.end(),
                        [](const FieldValue& f) { return f.column != kColDhcp && f.column != kColReboot; });
}

std::string ApplyValues(CAPinfo& record, const std::vector<FieldValue>& values) {
  // Each edit sees the record as the earlier edits left it and gets its current CellText as the
  // old text; this is how a changed ip turns DHCP off before a later dhcp value is applied.
  CAPinfo edited = record;
  for (const FieldValue& f : values) {
    const EditResult result = ApplyEdit(edited, f.column, f.value, CellText(edited, f.column), EditMode::Strict);
    if (!result.stored) return FieldName(f.column) + ": " + result.message;
  }
  record.Assign(edited);
  return {};
}

std::string CheckValues(const std::vector<FieldValue>& values) {
  CAPinfo scratch;
  return ApplyValues(scratch, values);
}

bool SettingsDiffer(const CAPinfo& device, const CAPinfo& edited) {
  // Auto and 0 are one channel where the device reports its channel; where it
  // does not, any channel given is news to it.
  const bool channelDiffers = CarriesChannelAndDhcp(device.format)
                                  ? ChannelText(device.channel) != ChannelText(edited.channel)
                                  : device.channel != edited.channel;
  return device.ip != edited.ip || device.mask != edited.mask || device.gateway != edited.gateway ||
         device.devName != edited.devName || channelDiffers || device.dhcp != edited.dhcp;
}

DeviceEdit EditForDevice(const CAPinfo& device, const std::vector<FieldValue>& values) {
  DeviceEdit out;
  out.edited = device;
  std::vector<FieldValue> edits;
  for (const FieldValue& f : values) {
    if (!SameAsDevice(device, f)) edits.push_back(f);
  }
  out.refusal = ApplyValues(out.edited, edits);
  // A refusal always gives changes false, and edited is then still the device's record, since
  // ApplyValues stored nothing.
  out.changes = out.refusal.empty() && SettingsDiffer(device, out.edited);
  return out;
}

std::string SettingsSummary(const CAPinfo& r) {
  return "ip=" + r.ip + " mask=" + r.mask + " gateway=" + r.gateway + " name=" + r.devName +
         " channel=" + ChannelText(r.channel) + " dhcp=" + r.dhcp + " reboot=" + (r.reboot ? "1" : "0");
}

}  // namespace tervane::provisioning
