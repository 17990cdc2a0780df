/*
 * Finds a grid column from a record field's name and turns a record's value in a column into the
 * text its cell shows, looking both up through the kColumns table. A channel that reads as 0 shows
 * as "Auto".
 */
#include "DeviceColumns.h"

#include "CAPinfo.h"
#include "SettingsChecks.h"

namespace tervane {

int ColumnOfField(std::string_view field) {
  for (const ColumnSpec& entry : kColumns) {
    if (entry.field == field) return entry.column;
  }
  // A name not in the table gives -1, so a caller must check the result before it indexes kColumns
  // with it.
  return -1;
}

bool IsAutoChannel(std::string_view channel) { return LeadingNumber(channel) == 0; }

std::string ChannelText(std::string_view channel) {
  return IsAutoChannel(channel) ? std::string("Auto") : std::string(channel);
}

std::string CellText(const CAPinfo& record, int column) {
  switch (column) {
    case kColType:
      // Only types 1 to 255 become a one-letter text; type 0 or 256 gives an empty cell.
      return record.type > 0 && record.type < 256 ? std::string(1, static_cast<char>(record.type)) : std::string();
    case kColMac:
      return record.mac;
    case kColIp:
      return record.ip;
    case kColMask:
      return record.mask;
    case kColGateway:
      return record.gateway;
    case kColDevName:
      return record.devName;
    case kColSsid:
      return record.ssid;
    case kColChannel:
      return ChannelText(record.channel);
    case kColDhcp:
      return record.dhcp;
    case kColReboot:
      // Any nonzero reboot value shows as "1".
      return record.reboot != 0 ? "1" : "0";
    // Columns outside 0 to 9 give an empty text.
    default:
      return {};
  }
}

}  // namespace tervane
