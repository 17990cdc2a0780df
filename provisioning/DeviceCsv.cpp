/*
 * Turns device records into the text of an exported device list. RowOf copies a record into a
 * DeviceRow, and FieldsOf lists its fields in kDeviceFieldNames order. FormatCsv gathers those
 * fields into a table for CsvOfDeviceText, which writes the header as given and sends every other
 * cell through DeviceCsvCell.
 */
#include "DeviceCsv.h"

#include "CAPinfo.h"
#include "Csv.h"
#include "DeviceColumns.h"
#include "DeviceText.h"

namespace tervane::provisioning {

DeviceRow RowOf(const CAPinfo& r) {
  DeviceRow row;
  row.type = std::string(1, static_cast<char>(r.type));
  row.mac = r.mac;
  row.ip = r.ip;
  row.mask = r.mask;
  row.gateway = r.gateway;
  row.name = r.devName;
  row.ssid = r.ssid;
  // A channel the reply does not carry and nobody typed is not "Auto": it is unknown.
  const bool channelKnown = CarriesChannelAndDhcp(r.format) || !r.channel.empty();
  // For example, a base-format record with an empty channel gets an empty cell, while one holding
  // a typed channel shows it through ChannelText.
  row.channel = channelKnown ? ChannelText(r.channel) : std::string();
  row.dhcp = r.dhcp;
  row.interface = r.interfaceName;
  return row;
}

std::array<const std::string*, kDeviceFieldCount> FieldsOf(const DeviceRow& r) {
  return {&r.type, &r.mac, &r.ip, &r.mask, &r.gateway, &r.name, &r.ssid, &r.channel, &r.dhcp, &r.interface};
}

std::string DeviceCsvCell(const std::string& latin1, bool forTerminal) {
  // The guard goes on before masking, so for a terminal a guarded tab or CR turns into "'?" and
  // the quote then stays in the output.
  const std::string safe = SpreadsheetSafe(latin1);
  return Utf8FromLatin1(forTerminal ? PrintableLatin1(safe) : safe);
}

std::string CsvOfDeviceText(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                            bool forTerminal) {
  std::string out = CsvLine(header);
  std::vector<std::string> cells;
  for (const auto& row : rows) {
    cells.clear();
    for (const std::string& cell : row) cells.push_back(DeviceCsvCell(cell, forTerminal));
    out += CsvLine(cells);
  }
  return out;
}

std::string FormatCsv(const std::vector<DeviceRow>& rows, bool forTerminal) {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const DeviceRow& r : rows) {
    auto& row = cells.emplace_back();
    for (const std::string* f : FieldsOf(r)) row.push_back(*f);
  }
  return CsvOfDeviceText({kDeviceFieldNames.begin(), kDeviceFieldNames.end()}, cells, forTerminal);
}

}  // namespace tervane::provisioning
