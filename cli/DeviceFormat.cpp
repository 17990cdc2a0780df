#include "DeviceFormat.h"

#include <algorithm>
#include <array>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "DeviceText.h"

namespace tervane::cli {
namespace {

using provisioning::FieldsOf;
using provisioning::kDeviceFieldNames;

using provisioning::kDeviceFieldCount;

constexpr std::array<const char*, kDeviceFieldCount> kHeaders = {"TYPE", "MAC",  "IP", "MASK", "GATEWAY",
                                                                 "NAME", "SSID", "CH", "DHCP", "INTERFACE"};

std::string Utf8(const std::string& bytes) { return provisioning::Utf8FromLatin1(bytes); }

// Control characters from the network must not reach the terminal.
std::string Printable(const std::string& bytes) { return provisioning::PrintableLatin1(bytes); }

}  // namespace

std::string FormatTable(const std::vector<DeviceRow>& rows) {
  std::array<std::size_t, kDeviceFieldCount> width{};
  for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::string(kHeaders[c]).size();
  for (const DeviceRow& r : rows) {
    auto f = FieldsOf(r);
    for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], f[c]->size());
  }
  auto line = [&](const std::array<std::string, kDeviceFieldCount>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::string cell = Printable(cells[c]);
      const std::size_t pad = width[c] - cell.size();
      out += Utf8(cell);
      if (c + 1 < cells.size()) out += std::string(pad + 2, ' ');
    }
    return out + "\n";
  };
  std::array<std::string, kDeviceFieldCount> header;
  for (std::size_t c = 0; c < header.size(); ++c) header[c] = kHeaders[c];
  std::string out = line(header);
  for (const DeviceRow& r : rows) {
    auto f = FieldsOf(r);
    std::array<std::string, kDeviceFieldCount> cells;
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
    auto f = FieldsOf(r);
    auto& fields = objects.emplace_back();
    for (std::size_t c = 0; c < f.size(); ++c) fields.emplace_back(kDeviceFieldNames[c], *f[c]);
  }
  return JsonText(objects);
}

}  // namespace tervane::cli
