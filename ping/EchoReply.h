#pragma once
// What Tolvex reads from a received ICMP message: the TTL, and the echo
// fields that tell whether it answers the request just sent.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tervane {

struct EchoReplyFields {
  int ttl = 0;
  std::uint8_t type = 0;  // 0 with code 0: an echo reply
  std::uint8_t code = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::uint32_t stamp = 0;

  bool IsEchoReply() const { return type == 0 && code == 0; }
};

// A datagram of a raw socket starts with the IP header (its length read from
// the header), which holds the TTL; one of the datagram socket is the ICMP
// message alone and the TTL came beside it (ancillaryTtl, none when it did
// not). Nothing when the datagram is too short to hold what is read or the
// TTL is missing. Reads no byte at or beyond length.
std::optional<EchoReplyFields> ReadEchoReply(const std::uint8_t* data, std::size_t length,
                                             bool withIpHeader, std::optional<int> ancillaryTtl);

}  // namespace tervane
