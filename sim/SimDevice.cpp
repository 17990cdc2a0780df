/*
 * Builds the simulated devices. ReadDevicesFile reads a size-bounded file, ParseDeviceList turns
 * its lines of key=value words into checked SimDevice values, and GenerateDevices makes a given
 * number of devices from a seed. ReplyText gives the slash-separated text a device sends in reply
 * to a probe. ParseDeviceList rejects the whole list at the first bad line and names that line in
 * error.
 */
#include "SimDevice.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "BoundedFile.h"
#include "DeviceProtocol.h"
#include "MacText.h"

namespace tervane::sim {

bool ReadDevicesFile(const std::string& fileName, std::string& text, std::string& error, std::size_t maxBytes) {
  // text is emptied first, so a failed read leaves it empty; error is set only on failure.
  text.clear();
  BoundedRead read = ReadBoundedFile(fileName, maxBytes);
  if (!read) {
    error = "cannot read " + fileName + ": " + read.error;
    return false;
  }
  text = std::move(*read.bytes);
  return true;
}

// This name is what the format key of a device line must match.
std::string_view FormatName(ReplyFormat f) { return f == ReplyFormat::Base ? "base" : FormatMark(f); }

std::string SimDevice::ReplyText() const {
  // The type token: the type letter, a second letter, then the format mark
  // at bytes 2 and 3.
  std::string text(1, type);
  text += IsAccessPointType(type) ? 'P' : 'B';
  text += FormatMark(format);
  text += '/' + ip + '/' + mask + '/' + mac + '/' + name + '/' + gateway;
  // A Base reply stops after the gateway. The other formats add channel, dhcp and a closing '/',
  // and WithSsid writes the ssid after that slash.
  if (format == ReplyFormat::Base) return text;
  text += '/' + channel + '/' + dhcp + '/';
  if (format == ReplyFormat::WithSsid) text += ssid;
  return text;
}

namespace {

// Splits a line into key=value words; values may be "quoted".
bool SplitWords(const std::string& line, std::vector<std::pair<std::string, std::string>>& out, std::string& error) {
  // Leading spaces, tabs and CRs are skipped, and a '#' ends the line. A key may not contain a
  // space before its '='. A quoted value runs to the next '"' with no escapes, and an unquoted
  // value ends at a space, tab or CR. For example, name="my ap" locked=1 gives (name, my ap) and
  // (locked, 1).
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::size_t eq = line.find('=', i);
    std::size_t space = line.find_first_of(" \t", i);
    if (eq == std::string::npos || (space != std::string::npos && space < eq)) {
      error = "expected key=value at \"" + line.substr(i) + "\"";
      return false;
    }
    std::string key = line.substr(i, eq - i);
    i = eq + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unterminated quote after " + key + "=";
        return false;
      }
      value = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      std::size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      value = line.substr(i, end - i);
      i = end;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

}  // namespace

std::optional<std::vector<SimDevice>> ParseDeviceList(const std::string& text, std::string& error) {
  std::vector<SimDevice> devices;
  std::map<std::string, int> lineOfMac;  // MacKey -> line
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::pair<std::string, std::string>> words;
    std::string why;
    // Each line becomes one device; blank lines and comment-only lines give no words and are
    // skipped. Keys not given keep the SimDevice defaults, and a key repeated on one line takes
    // its last value.
    if (!SplitWords(line, words, why)) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    }
    if (words.empty()) continue;
    SimDevice d;
    for (auto& [key, value] : words) {
      if (key == "type") {
        if (value.size() != 1) {
          error = "line " + std::to_string(lineNo) + ": type must be one letter";
          return std::nullopt;
        }
        d.type = value[0];
      } else if (key == "mac") {
        d.mac = value;
      } else if (key == "ip") {
        d.ip = value;
      } else if (key == "mask") {
        d.mask = value;
      } else if (key == "gateway") {
        d.gateway = value;
      } else if (key == "name") {
        d.name = value;
      } else if (key == "channel") {
        d.channel = value;
      } else if (key == "dhcp") {
        d.dhcp = value;
      } else if (key == "ssid") {
        d.ssid = value;
      } else if (key == "password") {
        d.password = value;
      } else if (key == "locked") {
        if (value != "0" && value != "1") {
          error = "line " + std::to_string(lineNo) + ": locked must be 0 or 1";
          return std::nullopt;
        }
        d.locked = value == "1";
      } else if (key == "acks") {
        if (value != "0" && value != "1") {
          error = "line " + std::to_string(lineNo) + ": acks must be 0 or 1";
          return std::nullopt;
        }
        d.acks = value == "1";
      } else if (key == "applies") {
        if (value != "0" && value != "1") {
          error = "line " + std::to_string(lineNo) + ": applies must be 0 or 1";
          return std::nullopt;
        }
        d.applies = value == "1";
      } else if (key == "ignores") {
        char* end = nullptr;
        // strtol must consume the whole value, so "3x" and "" are refused.
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 0 || n > 1000) {
          error = "line " + std::to_string(lineNo) + ": ignores must be a count from 0 to 1000";
          return std::nullopt;
        }
        d.ignores = static_cast<int>(n);
      } else if (key == "ackdelay") {
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        // The negated range test also refuses NaN. The value is rounded to milliseconds: "1.5"
        // becomes 1500.
        if (value.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600)) {
          error = "line " + std::to_string(lineNo) + ": ackdelay must be a number of seconds up to 600";
          return std::nullopt;
        }
        d.ackDelayMs = std::llround(seconds * 1000);
      } else if (key == "from" || key == "until") {
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 1e6)) {
          error = "line " + std::to_string(lineNo) + ": " + key + " must be a number of seconds";
          return std::nullopt;
        }
        (key == "from" ? d.fromMs : d.untilMs) = std::llround(seconds * 1000);
      } else if (key == "format") {
        bool known = false;
        for (ReplyFormat f : {ReplyFormat::Base, ReplyFormat::WithChannel, ReplyFormat::WithSsid}) {
          if (value == FormatName(f)) {
            d.format = f;
            known = true;
          }
        }
        if (!known) {
          error = "line " + std::to_string(lineNo) + ": format must be base, -1 or -2";
          return std::nullopt;
        }
      } else {
        error = "line " + std::to_string(lineNo) + ": unknown key " + key;
        return std::nullopt;
      }
    }
    if (d.mac.empty()) {
      error = "line " + std::to_string(lineNo) + ": a device needs a mac";
      return std::nullopt;
    }
    // Two devices with one MAC (however it is written) are one device to every program.
    if (auto [it, fresh] = lineOfMac.emplace(MacKey(d.mac), lineNo); !fresh) {
      // The error names the earlier line that already holds the MAC.
      error = "line " + std::to_string(lineNo) + ": MAC " + d.mac + " is already on line " + std::to_string(it->second);
      return std::nullopt;
    }
    // A longer reply would be dropped whole by every receiver: the device would never be seen.
    if (const std::size_t length = d.ReplyText().size(); length > kReceiveBufferSize) {
      const std::pair<const char*, const std::string*> fields[] = {
          {"mac", &d.mac},   {"ip", &d.ip},           {"mask", &d.mask}, {"gateway", &d.gateway},
          {"name", &d.name}, {"channel", &d.channel}, {"dhcp", &d.dhcp}, {"ssid", &d.ssid}};
      // The longest of the eight text fields is named as the likely cause; on a tie, the first in
      // the list is kept.
      const auto* longest = &fields[0];
      for (const auto& f : fields)
        if (f.second->size() > longest->second->size()) longest = &f;
      error = "line " + std::to_string(lineNo) + ": the device's reply would be " + std::to_string(length) +
              " bytes, more than the " + std::to_string(kReceiveBufferSize) + " a reply can carry (" + longest->first +
              " is " + std::to_string(longest->second->size()) + " bytes long)";
      return std::nullopt;
    }
    // Checked only when until is given, that is, not negative; an until equal to from is refused.
    if (d.untilMs >= 0 && d.untilMs <= d.fromMs) {
      error = "line " + std::to_string(lineNo) + ": until must come after from";
      return std::nullopt;
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

std::vector<SimDevice> GenerateDevices(int count, std::uint32_t seed, const std::string& password) {
  // The same seed, count and password give the same devices. A negative count gives an empty list.
  std::mt19937 rng(seed);
  std::vector<SimDevice> devices;
  devices.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  using T = DeviceType;
  // The type is drawn from eight slots: three access points, two of ClientS, two of ClientR and
  // one Infrastructure.
  constexpr T types[] = {T::AccessPoint, T::AccessPoint, T::AccessPoint, T::ClientS,
                         T::ClientS,     T::ClientR,     T::ClientR,     T::Infrastructure};
  char buf[64];
  for (int i = 0; i < count; ++i) {
    SimDevice d;
    d.type = TypeLetter(types[rng() % 8]);
    d.format = static_cast<ReplyFormat>(rng() % 3);
    // The MAC is "02", then two bytes of the seed, then three bytes of i. For example, seed 0x1234
    // with i 5 gives 02:12:34:00:00:05.
    std::snprintf(buf, sizeof buf, "02:%02X:%02X:%02X:%02X:%02X", (seed >> 8) & 0xFF, seed & 0xFF, (i >> 16) & 0xFF,
                  (i >> 8) & 0xFF, i & 0xFF);
    d.mac = buf;
    std::snprintf(buf, sizeof buf, "10.%d.%d.%d", 1 + ((i >> 16) & 0x7F), (i >> 8) & 0xFF, 1 + (i & 0xFF) % 254);
    d.ip = buf;
    d.mask = "255.0.0.0";
    d.gateway = "10.0.0.1";
    // The name is a prefix plus five zero-padded digits: "AP00012" or "Bridge00012" for i = 12.
    std::snprintf(buf, sizeof buf, "%s%05d", IsAccessPointType(d.type) ? "AP" : "Bridge", i);
    d.name = buf;
    // The channel is drawn from 0 to 11.
    d.channel = std::to_string(rng() % 12);  // 0 means automatic
    d.dhcp = rng() % 2 ? "1" : "0";
    // The ssid cycles through 97 names, site-0 to site-96.
    std::snprintf(buf, sizeof buf, "site-%d", i % 97);
    d.ssid = buf;
    d.password = password;
    devices.push_back(std::move(d));
  }
  return devices;
}

}  // namespace tervane::sim
