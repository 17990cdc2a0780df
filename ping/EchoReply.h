#pragma once
// What Tolvex reads from a received ICMP message: the TTL, the echo fields that
// tell whether it answers the request just sent, and for a Destination
// Unreachable the request it quotes.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tervane {

inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpDestinationUnreachable = 3;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIpProtocolIcmp = 1;
// An ICMP error message quotes the datagram it answers after its own 8 bytes.
inline constexpr std::size_t kIcmpErrorHeaderSize = 8;
// Of the quoted ICMP message, the first 8 bytes are all a router must send back.
inline constexpr std::size_t kQuotedEchoSize = 8;

// The start of one of our echo requests as an error message gives it back.
struct QuotedEcho {
  // From the quoted IP header, when there is one: where the request went
  // (network byte order) and its protocol.
  std::optional<std::uint32_t> destination;
  std::uint8_t protocol = 0;
  std::uint8_t type = 0;  // 8 for an echo request
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

struct EchoReplyFields {
  int ttl = 0;
  std::uint8_t type = 0;  // 0 with code 0: an echo reply
  std::uint8_t code = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::uint32_t stamp = 0;
  // A Destination Unreachable long enough to quote an IPv4 header and the
  // first 8 bytes of what followed it; nothing for every other message.
  std::optional<QuotedEcho> quoted;

  bool IsEchoReply() const { return type == kIcmpEchoReply && code == 0; }
  bool IsDestinationUnreachable() const { return type == kIcmpDestinationUnreachable; }
};

// A datagram of a raw socket starts with the IP header (its length read from
// the header), which holds the TTL; one of the datagram socket is the ICMP
// message alone and the TTL came beside it (ancillaryTtl, none when it did
// not). Nothing when the datagram is too short to hold what is read or the
// TTL is missing. Reads no byte at or beyond length.
std::optional<EchoReplyFields> ReadEchoReply(const std::uint8_t* data, std::size_t length, bool withIpHeader,
                                             std::optional<int> ancillaryTtl);

// The request an error message quotes: after an IPv4 header of the length it
// states (withIpHeader, as in a Destination Unreachable), or the ICMP message
// alone (as the datagram socket's error queue hands it over). Nothing when
// the bytes are too short or the header is not IPv4. Reads no byte at or
// beyond length.
std::optional<QuotedEcho> ReadQuotedEcho(const std::uint8_t* data, std::size_t length, bool withIpHeader);

}  // namespace tervane
