#pragma once
// A discovered record in the inventory's terms: the device-list fields
// (provisioning's DeviceRow, the names of `discover --format csv`) that its
// reply carried, and the fields a push changes.

#include <chrono>
#include <string>
#include <vector>

#include "Inventory.h"

namespace tervane {
class CAPinfo;
struct PushExchange;
}  // namespace tervane

namespace tervane::inventory {

// The settings fields a device may report, in device-list order: every field
// of the list but the MAC (the device's name in the store) and the interface
// (where it was heard, kept beside the settings).
const std::vector<std::string>& SettingsFields();

// The record as heard: its MAC and interface and the fields its reply
// carried, as the device list shows them (a channel of 0 is "Auto"). Every
// reply carries type, ip, mask, gateway and name; channel, dhcp and ssid only
// in the longer formats, so they count only where the reply filled them.
HeardDevice HeardOf(const CAPinfo& record);

// The settings fields a push sends (ip, mask, gateway, name, channel, dhcp)
// whose value in `sent` differs from the device's `reported` one, as the
// device list shows them.
std::vector<FieldChange> PushedFields(const CAPinfo& reported, const CAPinfo& sent);

// The push of one exchange as the inventory keeps it: each field from what
// the device reported before the push to what was sent, and the outcome the
// push engine decided (OutcomeText). Its time is when the request went out
// (`engineNow` is the push engine's clock now); login and host are this
// process's and this host's.
PushEntry PushEntryOf(const PushExchange& exchange, const std::string& program,
                      std::chrono::steady_clock::time_point engineNow);

// "ip 10.0.0.2 -> 10.0.0.3, name Lobby -> Hall": the changes as one line of
// device text.
std::string ChangesText(const std::vector<FieldChange>& fields);

}  // namespace tervane::inventory
