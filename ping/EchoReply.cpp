#include "EchoReply.h"

#include "IcmpEcho.h"

namespace tervane {

std::optional<EchoReplyFields> ReadEchoReply(const std::uint8_t* data, std::size_t length,
                                             bool withIpHeader, std::optional<int> ancillaryTtl) {
  EchoReplyFields fields;
  if (withIpHeader) {
    if (length < kIpHeaderSize + kEchoStampOffset + 4) return std::nullopt;
    fields.ttl = data[kIpTtlOffset];
    fields.stamp = ReadLe32(data + kIpHeaderSize + kEchoStampOffset);
    return fields;
  }
  if (!ancillaryTtl || length < kEchoStampOffset + 4) return std::nullopt;
  fields.ttl = *ancillaryTtl;
  fields.stamp = ReadLe32(data + kEchoStampOffset);
  return fields;
}

}  // namespace tervane
