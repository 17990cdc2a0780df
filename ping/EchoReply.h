#pragma once
// What Tolvex reads from a received echo reply: the TTL and the time stamp it sent.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tervane {

struct EchoReplyFields {
  int ttl = 0;
  std::uint32_t stamp = 0;
};

// A datagram of a raw socket starts with the IP header, which holds the TTL; one of the
// datagram socket is the ICMP message alone and the TTL came beside it (ancillaryTtl, none
// when it did not). Nothing when the datagram is too short to hold what is read or the TTL
// is missing. Reads no byte at or beyond length.
std::optional<EchoReplyFields> ReadEchoReply(const std::uint8_t* data, std::size_t length,
                                             bool withIpHeader, std::optional<int> ancillaryTtl);

}  // namespace tervane
