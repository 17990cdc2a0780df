/*
 * Renders discovered device rows for people or scripts. Both writers walk each row's fields
 * through FieldsOf, so the table's headers, the JSON names from kDeviceFieldNames and the channel
 * index all follow that one field order. The table hands raw device text to FormatTextTable, which
 * makes it printable; JSON hands every field to FormatJsonArray as text.
 */
#include "DeviceFormat.h"

#include <array>

#include "DeviceColumns.h"
#include "OutputText.h"

namespace tervane::cli {
namespace {

using provisioning::FieldsOf;
using provisioning::kDeviceFieldCount;
using provisioning::kDeviceFieldNames;

constexpr std::array<const char*, kDeviceFieldCount> kHeaders = {"TYPE", "MAC",  "IP", "MASK", "GATEWAY",
                                                                 "NAME", "SSID", "CH", "DHCP", "INTERFACE"};
constexpr std::size_t kChannelField = 7;
// Fails the build if the field order moves channel away from index 7.
static_assert(std::string_view(kDeviceFieldNames[kChannelField]) == "channel");

}  // namespace

std::string FormatTable(const std::vector<DeviceRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const DeviceRow& r : rows) {
    auto& row = cells.emplace_back();
    for (const std::string* f : FieldsOf(r)) row.push_back(*f);
    row[kChannelField] = ChannelText(row[kChannelField]);
  }
  return FormatTextTable({kHeaders.begin(), kHeaders.end()}, cells);
}

std::string FormatJson(const std::vector<DeviceRow>& rows) {
  std::vector<JsonObject> objects;
  objects.reserve(rows.size());
  for (const DeviceRow& r : rows) {
    auto f = FieldsOf(r);
    auto& object = objects.emplace_back();
    for (std::size_t c = 0; c < f.size(); ++c) object.push_back({kDeviceFieldNames[c], *f[c], std::nullopt});
  }
  return FormatJsonArray(objects);
}

}  // namespace tervane::cli
