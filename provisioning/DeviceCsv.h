#pragma once
// The device list as a file: the fields a grid row shows and the CSV that
// `tervanectl discover --format csv` and Tervane's File > Export write, so an
// export can be edited and read back by `apply` and File > Import.

#include <array>
#include <string>
#include <vector>

#include "DeviceColumns.h"

namespace tervane {
class CAPinfo;
}

namespace tervane::provisioning {

// The fields a row of the grid shows, in grid order (reboot is not a
// device value), and the interface the device answered on. Channels that
// read as 0 show as "Auto", as in the grid; a channel or DHCP the device's
// reply does not carry is empty. Texts are device text (Latin-1).
struct DeviceRow {
  std::string type, mac, ip, mask, gateway, name, ssid, channel, dhcp, interface;
};

inline constexpr std::size_t kDeviceFieldCount = 10;
// The field names, in the order of DeviceRow and of the CSV columns: the
// column table's, Type to DHCP, then the interface.
inline constexpr std::array<const char*, kDeviceFieldCount> kDeviceFieldNames = {
    kColumns[kColType].field.data(),    kColumns[kColMac].field.data(),
    kColumns[kColIp].field.data(),      kColumns[kColMask].field.data(),
    kColumns[kColGateway].field.data(), kColumns[kColDevName].field.data(),
    kColumns[kColSsid].field.data(),    kColumns[kColChannel].field.data(),
    kColumns[kColDhcp].field.data(),    "interface"};

DeviceRow RowOf(const CAPinfo& record);
// The row's fields in the order of kDeviceFieldNames.
std::array<const std::string*, kDeviceFieldCount> FieldsOf(const DeviceRow& row);

// RFC 4180 in UTF-8: a header row of the field names, CR LF line ends,
// fields quoted where needed and guarded against spreadsheet formulas
// (SpreadsheetSafe). The device's text exactly, so that the file can be read
// back; for a terminal, control characters (C0, DEL, C1) show as '?'.
std::string FormatCsv(const std::vector<DeviceRow>& rows, bool forTerminal = false);

// One cell of device text (Latin-1) as those files write it, in UTF-8.
std::string DeviceCsvCell(const std::string& latin1, bool forTerminal);

// The same for any table of device text (Latin-1 cells) under a header.
std::string CsvOfDeviceText(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                            bool forTerminal);

}  // namespace tervane::provisioning
