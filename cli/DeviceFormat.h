#pragma once
// Printing discovered devices for a terminal or a script.

#include <string>
#include <vector>

#include "CAPinfo.h"
#include "DeviceCsv.h"

namespace tervane::cli {

// The rows and their CSV are shared with Tervane's export (provisioning).
using provisioning::DeviceRow;
using provisioning::FormatCsv;
using provisioning::RowOf;

// For a terminal: control characters as '?', and "Auto" for a channel the
// device does not report, as the grid shows it.
std::string FormatTable(const std::vector<DeviceRow>& rows);
// An array of objects with the field names type, mac, ip, mask, gateway,
// name, ssid, channel, dhcp, interface ([] for none): the device's text
// exactly, a field its reply does not carry empty.
std::string FormatJson(const std::vector<DeviceRow>& rows);

}  // namespace tervane::cli
