#pragma once
// Printing discovered devices for a terminal or a script.

#include <string>
#include <utility>
#include <vector>

#include "CAPinfo.h"
#include "DeviceCsv.h"

namespace tervane::cli {

enum class OutputFormat { Table, Json, Csv };

// The rows and their CSV are shared with Tervane's export (provisioning).
using provisioning::DeviceRow;
using provisioning::FormatCsv;
using provisioning::RowOf;

std::string FormatTable(const std::vector<DeviceRow>& rows);
// An array of objects with the field names type, mac, ip, mask, gateway,
// name, ssid, channel, dhcp, interface ([] for none). Texts are bytes read as
// Latin-1, written as UTF-8; Qt's JSON writer escapes them.
std::string FormatJson(const std::vector<DeviceRow>& rows);
// Objects of named texts (Latin-1 bytes) as a JSON array.
std::string JsonText(const std::vector<std::vector<std::pair<std::string, std::string>>>& objects);

}  // namespace tervane::cli
