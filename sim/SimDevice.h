#pragma once
// One simulated device: the values it reports and the password it checks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BlowfishCipher.h"
#include "DeviceReply.h"

namespace tervane::sim {

struct SimDevice {
  char type = TypeLetter(DeviceType::AccessPoint);
  std::string mac;
  std::string ip;
  std::string mask = "255.255.255.0";
  std::string gateway;
  std::string name;
  std::string channel = "6";
  std::string dhcp = "0";
  std::string ssid;
  ReplyFormat format = ReplyFormat::WithSsid;
  std::string password = kDefaultPassword;
  bool locked = false;  // ignores update requests, as a device locked by its owner
  bool acks = true;     // false: takes no challenge response, so never confirms

  // The device's answer to a probe in its reply format.
  std::string ReplyText() const;
};

// Reads a device list: one device per line of key=value pairs separated by
// spaces ("quoted values" may hold spaces), '#' starts a comment. Keys: type,
// mac, ip, mask, gateway, name, channel, dhcp, ssid, format (base, -1, -2),
// password, locked (0 or 1), acks (0 or 1). Returns the devices, or nothing with a message in `error`.
std::optional<std::vector<SimDevice>> ParseDeviceList(const std::string& text, std::string& error);

// `count` devices of mixed types and formats, the same for the same seed.
std::vector<SimDevice> GenerateDevices(int count, std::uint32_t seed, const std::string& password);

// The name of a reply format in device files and the log: base, -1 or -2.
std::string_view FormatName(ReplyFormat f);

}  // namespace tervane::sim
