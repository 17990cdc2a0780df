#pragma once
// tervanectl's output of the inventory: the known devices, the pushes and
// the watch's events, in a table for people and JSON or CSV for scripts.
// CSV is discover's: cells guarded against spreadsheet formulas, the text
// exact, but control characters shown as '?' when forTerminal.

#include <string>
#include <vector>

#include "Inventory.h"
#include "WatchEvents.h"

namespace tervane::cli {

// The device list's fields (those of `discover`, empty where the device's
// reply does not carry one), then first_seen and last_seen. In JSON a field
// the reply does not carry is left out. format: table, json or csv.
std::string FormatInventory(const std::vector<inventory::KnownDevice>& devices, const std::string& format,
                            bool forTerminal = false);

// Time, MAC, login, host, program, the fields "ip 10.0.0.2 -> 10.0.0.3, ..."
// (in JSON an object of {old, new} by field name) and the outcome.
std::string FormatHistory(const std::vector<inventory::PushEntry>& pushes, const std::string& format,
                          bool forTerminal = false);

// One line of `watch`: in a table the time, the event, the MAC and what it
// brought; in jsonl one JSON object with event, mac, time and fields (and old
// for changed, last_seen for missing).
std::string FormatWatchEvent(const inventory::WatchEvent& event, const std::string& format);
// The heading line of the table; none in jsonl.
std::string WatchHeading(const std::string& format);

}  // namespace tervane::cli
