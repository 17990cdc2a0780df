#include "DeviceFormat.h"

#include <algorithm>
#include <array>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "Csv.h"
#include "DeviceColumns.h"
#include "DeviceText.h"

namespace tervane::cli {
namespace {

constexpr std::size_t kFieldCount = 10;
constexpr std::array<const char*, kFieldCount> kNames = {"type", "mac",  "ip",      "mask", "gateway",
                                                         "name", "ssid", "channel", "dhcp", "interface"};
constexpr std::array<const char*, kFieldCount> kHeaders = {"TYPE", "MAC",  "IP", "MASK", "GATEWAY",
                                                           "NAME", "SSID", "CH", "DHCP", "INTERFACE"};

std::array<const std::string*, kFieldCount> Fields(const DeviceRow& r) {
  return {&r.type, &r.mac, &r.ip, &r.mask, &r.gateway, &r.name, &r.ssid, &r.channel, &r.dhcp, &r.interface};
}

std::string Utf8(const std::string& bytes) { return provisioning::Utf8FromLatin1(bytes); }

// Control characters from the network must not reach the terminal.
std::string Printable(const std::string& bytes) { return provisioning::PrintableLatin1(bytes); }

}  // namespace

DeviceRow RowOf(const CAPinfo& r) {
  DeviceRow row;
  row.type = std::string(1, static_cast<char>(r.type));
  row.mac = r.mac;
  row.ip = r.ip;
  row.mask = r.mask;
  row.gateway = r.gateway;
  row.name = r.devName;
  row.ssid = r.ssid;
  row.channel = ChannelText(r.channel);
  row.dhcp = r.dhcp;
  row.interface = r.interfaceName;
  return row;
}

std::string FormatTable(const std::vector<DeviceRow>& rows) {
  std::array<std::size_t, kFieldCount> width{};
  for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::string(kHeaders[c]).size();
  for (const DeviceRow& r : rows) {
    auto f = Fields(r);
    for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], f[c]->size());
  }
  auto line = [&](const std::array<std::string, kFieldCount>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::string cell = Printable(cells[c]);
      const std::size_t pad = width[c] - cell.size();
      out += Utf8(cell);
      if (c + 1 < cells.size()) out += std::string(pad + 2, ' ');
    }
    return out + "\n";
  };
  std::array<std::string, kFieldCount> header;
  for (std::size_t c = 0; c < header.size(); ++c) header[c] = kHeaders[c];
  std::string out = line(header);
  for (const DeviceRow& r : rows) {
    auto f = Fields(r);
    std::array<std::string, kFieldCount> cells;
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = *f[c];
    out += line(cells);
  }
  return out;
}

std::string JsonText(const std::vector<std::vector<std::pair<std::string, std::string>>>& objects) {
  QJsonArray array;
  for (const auto& fields : objects) {
    QJsonObject object;
    for (const auto& [name, bytes] : fields)
      object.insert(QString::fromLatin1(name), QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
    array.append(object);
  }
  // Qt writes an empty array over two lines; scripts compare with "[]".
  if (array.isEmpty()) return "[]\n";
  return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

std::string FormatJson(const std::vector<DeviceRow>& rows) {
  std::vector<std::vector<std::pair<std::string, std::string>>> objects;
  for (const DeviceRow& r : rows) {
    auto f = Fields(r);
    auto& fields = objects.emplace_back();
    for (std::size_t c = 0; c < f.size(); ++c) fields.emplace_back(kNames[c], *f[c]);
  }
  return JsonText(objects);
}

std::string FormatCsv(const std::vector<DeviceRow>& rows) {
  std::string out;
  for (std::size_t c = 0; c < kNames.size(); ++c) out += std::string(c ? "," : "") + kNames[c];
  out += "\r\n";
  for (const DeviceRow& r : rows) {
    auto f = Fields(r);
    for (std::size_t c = 0; c < f.size(); ++c) {
      if (c) out += ',';
      out += provisioning::CsvField(Utf8(Printable(*f[c])));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tervane::cli
