#pragma once
// Reading a device's answer to the discovery probe.

#include <optional>
#include <string_view>

#include "CAPinfo.h"
#include "MessageKind.h"
#include "ReplyFormat.h"

namespace tervane {

struct DeviceReply {
  CAPinfo record;  // type, the fields the format carries, and the format
  ReplyFormat format = ReplyFormat::Base;
};

// Parses a DeviceReply datagram (first byte 'A', 'I', 'S' or 'R'). The text
// ends at the end of the datagram or at an earlier zero byte. Returns nothing
// when a separator the format requires is missing.
std::optional<DeviceReply> ParseDeviceReply(std::string_view datagram);

}  // namespace tervane
