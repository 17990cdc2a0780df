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
  row.channel = ChannelText(r.channel);
  row.dhcp = r.dhcp;
  row.interface = r.interfaceName;
  return row;
}

std::array<const std::string*, kDeviceFieldCount> FieldsOf(const DeviceRow& r) {
  return {&r.type, &r.mac, &r.ip, &r.mask, &r.gateway, &r.name, &r.ssid, &r.channel, &r.dhcp, &r.interface};
}

std::string FormatCsv(const std::vector<DeviceRow>& rows) {
  std::string out;
  for (std::size_t c = 0; c < kDeviceFieldNames.size(); ++c) out += std::string(c ? "," : "") + kDeviceFieldNames[c];
  out += "\r\n";
  for (const DeviceRow& r : rows) {
    auto f = FieldsOf(r);
    for (std::size_t c = 0; c < f.size(); ++c) {
      if (c) out += ',';
      out += CsvField(Utf8FromLatin1(PrintableLatin1(*f[c])));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tervane::provisioning
