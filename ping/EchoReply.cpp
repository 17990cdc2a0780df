/*
 * Parses a received ICMP datagram into EchoReplyFields. When the socket delivers the IP header,
 * the code skips it by the length the header states and reads the TTL there; otherwise the TTL
 * must come from ancillary data. For a Destination Unreachable, ReadQuotedEcho then reads the
 * quoted IPv4 header and the echo request start that follow the 8-byte error header.
 */
#include "EchoReply.h"

#include <cstring>

#include "IcmpEcho.h"

namespace tervane {

std::optional<EchoReplyFields> ReadEchoReply(const std::uint8_t* data, std::size_t length, bool withIpHeader,
                                             std::optional<int> ancillaryTtl) {
  EchoReplyFields fields;
  const std::uint8_t* echo = data;
  std::size_t echoLength = length;
  if (withIpHeader) {
    if (length < kIpHeaderSize) return std::nullopt;
    // IHL nibble times 4: a first byte of 0x45 gives 5 * 4 = 20 bytes, and IP options make it
    // longer.
    const std::size_t headerLength = (data[0] & 0x0Fu) * 4u;
    if (headerLength < kIpHeaderSize || length < headerLength) return std::nullopt;
    fields.ttl = data[kIpTtlOffset];
    echo = data + headerLength;
    echoLength = length - headerLength;
  } else {
    if (!ancillaryTtl) return std::nullopt;
    fields.ttl = *ancillaryTtl;
  }
  if (echoLength < kEchoStampOffset + 4) return std::nullopt;
  fields.type = echo[0];
  fields.code = echo[1];
  fields.identifier = ReadLe16(echo + 4);
  fields.sequence = ReadLe16(echo + 6);
  fields.stamp = ReadLe32(echo + kEchoStampOffset);
  if (fields.IsDestinationUnreachable())
    fields.quoted = ReadQuotedEcho(echo + kIcmpErrorHeaderSize, echoLength - kIcmpErrorHeaderSize, true);
  return fields;
}

std::optional<QuotedEcho> ReadQuotedEcho(const std::uint8_t* data, std::size_t length, bool withIpHeader) {
  QuotedEcho quoted;
  const std::uint8_t* echo = data;
  std::size_t echoLength = length;
  if (withIpHeader) {
    // The version nibble must be 4, so a quoted IPv6 header yields nothing.
    if (length < kIpHeaderSize || (data[0] >> 4) != 4) return std::nullopt;
    const std::size_t headerLength = (data[0] & 0x0Fu) * 4u;
    if (headerLength < kIpHeaderSize || length < headerLength) return std::nullopt;
    quoted.protocol = data[9];
    std::uint32_t destination;
    // memcpy avoids an unaligned load and keeps the address in network byte order.
    std::memcpy(&destination, data + 16, sizeof destination);
    quoted.destination = destination;
    echo = data + headerLength;
    echoLength = length - headerLength;
  }
  if (echoLength < kQuotedEchoSize) return std::nullopt;
  quoted.type = echo[0];
  quoted.identifier = ReadLe16(echo + 4);
  quoted.sequence = ReadLe16(echo + 6);
  return quoted;
}

}  // namespace tervane
