#pragma once
// Reading a device's answer to the discovery probe.

#include <optional>
#include <string_view>

#include "CAPinfo.h"
#include "MessageKind.h"

namespace tervane {

// The mark at bytes 2 and 3 of a reply that names its format: "-1" and "-2";
// the base format has none (any other bytes there read as base).
constexpr std::string_view FormatMark(ReplyFormat format) {
  switch (format) {
    case ReplyFormat::WithChannel:
      return "-1";
    case ReplyFormat::WithSsid:
      return "-2";
    case ReplyFormat::Base:
      break;
  }
  return {};
}

struct DeviceReply {
  CAPinfo record;  // type and the fields the format carries
  ReplyFormat format = ReplyFormat::Base;
};

// Parses a DeviceReply datagram (first byte 'A', 'I', 'S' or 'R'). The text
// ends at the end of the datagram or at an earlier zero byte. Returns nothing
// when a separator the format requires is missing.
std::optional<DeviceReply> ParseDeviceReply(std::string_view datagram);

}  // namespace tervane
