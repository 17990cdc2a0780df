#pragma once
// The grid's ten columns, in the order every path agrees on: the grid, its
// model, the document file, tervanectl's output fields, the tests and the
// benchmarks all index columns through this one table.

#include <array>
#include <string>
#include <string_view>

namespace tervane {

class CAPinfo;

enum DeviceColumn : int {
  kColType = 0,
  kColMac = 1,
  kColIp = 2,
  kColMask = 3,
  kColGateway = 4,
  kColDevName = 5,
  kColSsid = 6,
  kColChannel = 7,
  kColDhcp = 8,
  kColReboot = 9,
};
inline constexpr int kColumnCount = 10;

struct ColumnSpec {
  DeviceColumn column;
  std::string_view header;  // the grid's header text
  int width;                // the grid's initial width in pixels (a minimum)
  std::string_view field;   // the record field's name in scripts, CSV and JSON
};

inline constexpr std::array<ColumnSpec, kColumnCount> kColumns{{
    {kColType, "Type", 40, "type"},
    {kColMac, "MAC", 100, "mac"},
    {kColIp, "IP", 100, "ip"},
    {kColMask, "Mask", 100, "mask"},
    {kColGateway, "Gateway", 100, "gateway"},
    {kColDevName, "Dev Name", 70, "name"},
    {kColSsid, "SSID", 50, "ssid"},
    {kColChannel, "Ch", 40, "channel"},
    {kColDhcp, "DHCP", 45, "dhcp"},
    {kColReboot, "Reboot", 55, "reboot"},
}};

// The column whose field name is `field`, or -1.
int ColumnOfField(std::string_view field);

inline bool IsAddressColumn(int column) { return column >= kColIp && column <= kColGateway; }

// A channel that reads as 0 is the device's automatic choice.
bool IsAutoChannel(std::string_view channel);
// The channel as the grid and tervanectl show it: "Auto" or the device's text.
std::string ChannelText(std::string_view channel);

// The record's value of a column as the grid's cell shows it when the row
// is filled (the type column's text is the type letter; the grid shows an
// image there instead).
std::string CellText(const CAPinfo& record, int column);

}  // namespace tervane
