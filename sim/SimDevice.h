#pragma once
// One simulated device: the values it reports and the password it checks.

#include <cstddef>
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
  bool locked = false;       // ignores update requests, as a device locked by its owner
  bool acks = true;          // false: takes no challenge response, so never confirms
  bool applies = true;       // false: confirms an update but keeps its old settings
  int ignores = 0;           // challenge responses ignored before one is taken (as acks=0, that many times)
  long long ackDelayMs = 0;  // the acknowledgement goes out this long after the settings were taken
  // Answers only from `fromMs` after the simulator started and, where
  // `untilMs` is not negative, before `untilMs`: a device that is switched on
  // late, or one that falls silent.
  long long fromMs = 0;
  long long untilMs = -1;

  // The device's answer to a probe in its reply format.
  std::string ReplyText() const;
};

// Reads a device list: one device per line of key=value pairs separated by
// spaces ("quoted values" may hold spaces), '#' starts a comment. Keys: type,
// mac, ip, mask, gateway, name, channel, dhcp, ssid, format (base, -1, -2),
// password, locked (0 or 1), acks (0 or 1), applies (0 or 1), ignores (a count),
// ackdelay (seconds, fractions allowed), from and until
// (seconds after the start, fractions allowed). Returns the devices, or nothing
// with a message naming the line in `error`: a MAC given twice (letter case and
// white space aside) and a device whose reply would be longer than a reply can
// carry are refused too.
std::optional<std::vector<SimDevice>> ParseDeviceList(const std::string& text, std::string& error);

// A devices file is at most this long: far more than a million devices take.
inline constexpr std::size_t kMaxDevicesFileBytes = 256u << 20;

// The whole devices file in `text` (through ReadBoundedFile), or false with a
// message in `error`: a file that is missing or unreadable, a folder, a FIFO or
// a device (such as /dev/zero), or one longer than maxBytes.
bool ReadDevicesFile(const std::string& fileName, std::string& text, std::string& error,
                     std::size_t maxBytes = kMaxDevicesFileBytes);

// `count` devices of mixed types and formats, the same for the same seed.
std::vector<SimDevice> GenerateDevices(int count, std::uint32_t seed, const std::string& password);

// The name of a reply format in device files and the log: base, -1 or -2.
std::string_view FormatName(ReplyFormat f);

}  // namespace tervane::sim
