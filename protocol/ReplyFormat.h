#pragma once
// The three forms of a device's reply to the probe, and which settings each
// one carries: a record remembers the form of its last reply, so that output
// and verification say only what the device reported.

#include <string_view>

namespace tervane {

enum class ReplyFormat { Base, WithChannel, WithSsid };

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

// Channel and DHCP come in the formats -1 and -2; the SSID in -2 only.
constexpr bool CarriesChannelAndDhcp(ReplyFormat format) { return format != ReplyFormat::Base; }
constexpr bool CarriesSsid(ReplyFormat format) { return format == ReplyFormat::WithSsid; }

}  // namespace tervane
