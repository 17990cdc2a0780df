#include "EchoReply.h"

#include "IcmpEcho.h"

namespace tervane {

std::optional<EchoReplyFields> ReadEchoReply(const std::uint8_t* data, std::size_t length,
                                             bool withIpHeader, std::optional<int> ancillaryTtl) {
  EchoReplyFields fields;
  const std::uint8_t* echo = data;
  std::size_t echoLength = length;
  if (withIpHeader) {
    if (length < kIpHeaderSize) return std::nullopt;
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
  return fields;
}

}  // namespace tervane
