#include "DeviceSettings.h"

#include <algorithm>

#include "ApplyPlan.h"
#include "CAPinfo.h"
#include "DeviceCsv.h"
#include "PushEngine.h"

namespace tervane::inventory {
namespace {

using provisioning::DeviceRow;
using provisioning::kDeviceFieldNames;

// The MAC names the device and the interface says where it was heard: the
// other fields of a row are its settings.
bool IsSetting(const DeviceRow& row, const std::string* field) { return field != &row.mac && field != &row.interface; }

// Channel, DHCP and SSID come only in the longer reply formats: empty there
// means the reply did not carry them.
bool Carried(const DeviceRow& row, const std::string* field, const CAPinfo& r) {
  if (field == &row.channel) return !r.channel.empty();
  if (field == &row.dhcp) return !r.dhcp.empty();
  if (field == &row.ssid) return !r.ssid.empty();
  return true;
}

}  // namespace

const std::vector<std::string>& SettingsFields() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> out;
    const DeviceRow row;
    const auto f = provisioning::FieldsOf(row);
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (IsSetting(row, f[i])) out.emplace_back(kDeviceFieldNames[i]);
    }
    return out;
  }();
  return fields;
}

HeardDevice HeardOf(const CAPinfo& record) {
  HeardDevice heard;
  heard.mac = record.mac;
  heard.interface = record.interfaceName;
  const DeviceRow row = provisioning::RowOf(record);
  const auto f = provisioning::FieldsOf(row);
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (IsSetting(row, f[i]) && Carried(row, f[i], record)) heard.settings[kDeviceFieldNames[i]] = *f[i];
  }
  return heard;
}

std::vector<FieldChange> PushedFields(const CAPinfo& reported, const CAPinfo& sent) {
  std::vector<FieldChange> out;
  const DeviceRow before = provisioning::RowOf(reported), after = provisioning::RowOf(sent);
  const auto b = provisioning::FieldsOf(before), a = provisioning::FieldsOf(after);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (provisioning::SettableColumn(kDeviceFieldNames[i]) < 0 || *b[i] == *a[i]) continue;
    out.push_back({kDeviceFieldNames[i], *b[i], *a[i]});
  }
  return out;
}

PushEntry PushEntryOf(const PushExchange& exchange, const std::string& program,
                      std::chrono::steady_clock::time_point engineNow) {
  // The record sent carries what its device reported when the push went out.
  CAPinfo before = exchange.sent;
  before.SetValues(exchange.sent.reported);
  PushEntry entry;
  // A push is recorded when its outcome is known, seconds after it went out.
  const auto age = std::max(engineNow - exchange.requested, std::chrono::steady_clock::duration::zero());
  entry.when = Clock::now() - std::chrono::duration_cast<Clock::duration>(age);
  entry.program = program;
  entry.mac = exchange.mac;
  entry.fields = PushedFields(before, exchange.sent);
  entry.outcome = OutcomeText(exchange);
  return entry;
}

std::string ChangesText(const std::vector<FieldChange>& fields) {
  std::string out;
  for (const FieldChange& f : fields) {
    if (!out.empty()) out += ", ";
    out += f.field + " " + f.before + " -> " + f.after;
  }
  return out;
}

}  // namespace tervane::inventory
