/*
 * Turns inventory data into text for inventory, history and watch. Device text (Latin-1) and text
 * of this system (UTF-8) take separate paths: Shown and Json convert device text, while ShownUtf8
 * and JsonUtf8 pass system text through. Tables pad with Width, which counts characters in UTF-8,
 * so cells are converted before they are measured. JSON is built with Qt, while CSV goes through
 * the provisioning helpers shared with discover.
 */
#include "InventoryFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "Csv.h"
#include "DeviceCsv.h"
#include "DeviceSettings.h"
#include "DeviceText.h"
#include "IsoTime.h"

namespace tervane::cli {
namespace {

using inventory::FormatIsoTime;
using provisioning::kDeviceFieldNames;

// Used both as JSON keys and, through Heading, as the table's FIRST SEEN and LAST SEEN columns.
const char* const kFirstSeen = "first_seen";
const char* const kLastSeen = "last_seen";

// Device text (Latin-1) for a terminal or a file: UTF-8, control characters as '?'.
std::string Shown(const std::string& latin1) {
  // Control bytes are replaced while the text is still one byte a character, before the conversion
  // to UTF-8.
  return provisioning::Utf8FromLatin1(provisioning::PrintableLatin1(latin1));
}
// Text of this system (a login or host name, UTF-8), its control characters as '?'.
std::string ShownUtf8(std::string text) {
  // Only C0 and DEL are replaced: in UTF-8 the bytes 0x80 to 0x9F are parts of other characters,
  // and replacing them would break those characters.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}
// CSV as discover writes it (provisioning::DeviceCsvCell for device text):
// for text of this system (UTF-8), guarded against spreadsheet formulas,
// exact in a file, control characters as '?' on a terminal.
std::string SystemCsvCell(const std::string& utf8, bool forTerminal) {
  // The formula guard runs first, so the terminal form differs from the file form only in replaced
  // control characters.
  std::string safe = provisioning::SpreadsheetSafe(utf8);
  return forTerminal ? ShownUtf8(std::move(safe)) : safe;
}
QString Json(const std::string& latin1) {
  // Each Latin-1 byte maps to one code point, so any device byte survives into JSON.
  return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}
QString JsonUtf8(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::size_t Width(const std::string& utf8) {
  std::size_t n = 0;
  // Every byte that is not a continuation byte (10xxxxxx) starts a character, so "é" as C3 A9
  // counts 1.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Columns padded to their widest cell; cells are UTF-8 already made printable.
std::string Table(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width(headings.size());
  for (std::size_t c = 0; c < headings.size(); ++c) width[c] = Width(headings[c]);
  for (const auto& row : rows) {
    // Each row may have no more cells than there are headings.
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], Width(row[c]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out += cells[c];
      // The last column gets no padding, so lines end without spaces; in a column 5 wide, "ab" is
      // followed by 5 spaces (3 to fill, 2 between).
      if (c + 1 < cells.size()) out += std::string(width[c] - Width(cells[c]) + 2, ' ');
    }
    return out + "\n";
  };
  std::string out = line(headings);
  for (const auto& row : rows) out += line(row);
  return out;
}

std::string JsonArrayText(const QJsonArray& array) {
  // Qt writes an empty array over two lines; scripts compare with "[]".
  if (array.isEmpty()) return "[]\n";
  return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

// "FIRST SEEN" for first_seen.
std::string Heading(std::string name) {
  for (char& c : name) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The device list's fields of a known device: its MAC, its interface and its
// settings, nothing where its reply did not carry the field.
std::vector<std::optional<std::string>> ListFields(const inventory::KnownDevice& d) {
  // A default row is used only for its members' addresses: comparing FieldsOf's pointers with
  // &names.mac and &names.interface finds those two positions without fixed indexes. Position i
  // must also match kDeviceFieldNames[i], which names the setting looked up.
  const provisioning::DeviceRow names;
  const auto f = provisioning::FieldsOf(names);
  std::vector<std::optional<std::string>> out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == &names.mac) {
      out.emplace_back(d.mac);
    } else if (f[i] == &names.interface) {
      out.emplace_back(d.interface);
    } else if (auto it = d.settings.find(kDeviceFieldNames[i]); it != d.settings.end()) {
      out.emplace_back(it->second);
    } else {
      // An absent field is nullopt: JSON leaves it out, while table and CSV show it empty.
      out.emplace_back();
    }
  }
  return out;
}

// "type=A ip=10.0.0.2 ..." in device-list order.
std::string SettingsText(const inventory::Settings& settings) {
  std::string out;
  // The order is that of SettingsFields, not of the map; fields the settings lack are skipped.
  for (const std::string& field : inventory::SettingsFields()) {
    auto it = settings.find(field);
    if (it == settings.end()) continue;
    if (!out.empty()) out += ' ';
    out += field + "=" + it->second;
  }
  return out;
}

QJsonObject JsonSettings(const inventory::Settings& settings) {
  QJsonObject object;
  for (const auto& [field, value] : settings) object.insert(Json(field), Json(value));
  return object;
}

// One line of the watch table: the columns are as wide as a time with its
// offset, the longest event name and a MAC, so lines align as they come.
std::string WatchLine(const std::string& time, const std::string& event, const std::string& mac,
                      const std::string& what) {
  // Two spaces follow every column even when the text is wider than its width, so a long value
  // shifts the rest of the line but stays apart.
  auto pad = [](std::string text, std::size_t width) {
    if (Width(text) < width) text += std::string(width - Width(text), ' ');
    return text + "  ";
  };
  std::string line = pad(time, 25) + pad(event, 8) + pad(mac, 17) + what;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

}  // namespace

std::string FormatInventory(const std::vector<inventory::KnownDevice>& devices, const std::string& format,
                            bool forTerminal) {
  if (format == "json") {
    QJsonArray array;
    for (const auto& d : devices) {
      QJsonObject object;
      const auto fields = ListFields(d);
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]) object.insert(QString::fromLatin1(kDeviceFieldNames[i]), Json(*fields[i]));
      }
      // Times are system text, so they go through JsonUtf8 rather than Json.
      object.insert(QString::fromLatin1(kFirstSeen), JsonUtf8(FormatIsoTime(d.firstSeen)));
      object.insert(QString::fromLatin1(kLastSeen), JsonUtf8(FormatIsoTime(d.lastSeen)));
      array.append(object);
    }
    return JsonArrayText(array);
  }
  std::vector<std::string> names(kDeviceFieldNames.begin(), kDeviceFieldNames.end());
  // The headings match each row: the device fields, then the two times.
  names.insert(names.end(), {kFirstSeen, kLastSeen});
  const bool csv = format == "csv";
  std::vector<std::vector<std::string>> rows;
  for (const auto& d : devices) {
    auto& row = rows.emplace_back();
    for (const auto& f : ListFields(d))
      row.push_back(csv ? f.value_or(std::string()) : Shown(f.value_or(std::string())));
    row.push_back(FormatIsoTime(d.firstSeen));
    row.push_back(FormatIsoTime(d.lastSeen));
  }
  if (csv) return provisioning::CsvOfDeviceText(names, rows, forTerminal);
  // CSV has returned already, so only an empty table prints nothing, not even its headings.
  if (rows.empty()) return {};
  // Only the table's headings are upper-cased; JSON and CSV keep the lower-case names.
  for (std::string& n : names) n = Heading(n);
  return Table(names, rows);
}

std::string FormatHistory(const std::vector<inventory::PushEntry>& pushes, const std::string& format,
                          bool forTerminal) {
  const std::vector<std::string> names = {"time", "mac", "login", "host", "program", "fields", "outcome"};
  if (format == "json") {
    QJsonArray array;
    for (const auto& p : pushes) {
      QJsonObject fields;
      for (const auto& f : p.fields) {
        // A field named twice in one push keeps the later values, since QJsonObject::insert
        // replaces an existing key.
        fields.insert(Json(f.field),
                      QJsonObject{{QStringLiteral("old"), Json(f.before)}, {QStringLiteral("new"), Json(f.after)}});
      }
      array.append(QJsonObject{{QStringLiteral("time"), JsonUtf8(FormatIsoTime(p.when))},
                               {QStringLiteral("mac"), Json(p.mac)},
                               {QStringLiteral("login"), JsonUtf8(p.login)},
                               {QStringLiteral("host"), JsonUtf8(p.host)},
                               {QStringLiteral("program"), JsonUtf8(p.program)},
                               {QStringLiteral("fields"), fields},
                               {QStringLiteral("outcome"), JsonUtf8(p.outcome)}});
    }
    return JsonArrayText(array);
  }
  if (format == "csv") {
    // Device text goes through DeviceCsvCell and system text through SystemCsvCell; the time is
    // written unguarded.
    std::string out = provisioning::CsvLine(names);
    for (const auto& p : pushes) {
      out += provisioning::CsvLine({FormatIsoTime(p.when), provisioning::DeviceCsvCell(p.mac, forTerminal),
                                    SystemCsvCell(p.login, forTerminal), SystemCsvCell(p.host, forTerminal),
                                    SystemCsvCell(p.program, forTerminal),
                                    provisioning::DeviceCsvCell(inventory::ChangesText(p.fields), forTerminal),
                                    SystemCsvCell(p.outcome, forTerminal)});
    }
    return out;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& p : pushes) {
    rows.push_back({FormatIsoTime(p.when), Shown(p.mac), ShownUtf8(p.login), ShownUtf8(p.host), ShownUtf8(p.program),
                    Shown(inventory::ChangesText(p.fields)), ShownUtf8(p.outcome)});
  }
  // An empty history table prints nothing.
  if (rows.empty()) return {};
  std::vector<std::string> headings;
  for (const std::string& n : names) headings.push_back(Heading(n));
  return Table(headings, rows);
}

std::string WatchHeading(const std::string& format) {
  // Only "table" gets a heading; jsonl and any other format get none.
  return format == "table" ? WatchLine("TIME", "EVENT", "MAC", "FIELDS") : std::string();
}

std::string FormatWatchEvent(const inventory::WatchEvent& e, const std::string& format) {
  using Kind = inventory::WatchEvent::Kind;
  // One compact object per line, so a reader can take each event as it arrives.
  if (format == "jsonl") {
    QJsonObject object{{QStringLiteral("event"), QString::fromLatin1(inventory::EventName(e.kind))},
                       {QStringLiteral("mac"), Json(e.mac)},
                       {QStringLiteral("time"), JsonUtf8(FormatIsoTime(e.time))},
                       {QStringLiteral("fields"), JsonSettings(e.fields)}};
    if (e.kind == Kind::Changed) object.insert(QStringLiteral("old"), JsonSettings(e.old));
    if (e.kind == Kind::Missing) object.insert(QString::fromLatin1(kLastSeen), JsonUtf8(FormatIsoTime(e.lastSeen)));
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
  }
  std::string what;
  switch (e.kind) {
    case Kind::Appeared:
    case Kind::Returned:
      what = Shown(SettingsText(e.fields));
      break;
    case Kind::Changed: {
      std::vector<inventory::FieldChange> changes;
      // Only the fields of the new settings are listed, in SettingsFields order; a field the old
      // settings lack shows an empty old value, and one that only the old settings had is not
      // listed.
      for (const std::string& field : inventory::SettingsFields()) {
        if (auto it = e.fields.find(field); it != e.fields.end()) {
          auto old = e.old.find(field);
          changes.push_back({field, old == e.old.end() ? std::string() : old->second, it->second});
        }
      }
      what = Shown(inventory::ChangesText(changes));
      break;
    }
    case Kind::Missing:
      // The time is the inventory's own text, not device text, so it is not passed through Shown.
      what = "last seen " + FormatIsoTime(e.lastSeen);
      break;
  }
  return WatchLine(FormatIsoTime(e.time), inventory::EventName(e.kind), Shown(e.mac), what);
}

}  // namespace tervane::cli
