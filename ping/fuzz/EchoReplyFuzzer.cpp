// Echo replies as they arrive on either kind of socket: whatever the bytes, the reader takes
// the TTL and time stamp only from a datagram long enough to hold them, and reads nothing
// beyond it (the bytes are copied to a buffer of their exact length for the sanitizer).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "EchoReply.h"
#include "IcmpEcho.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool raw = data[0] & 1;
  const bool haveTtl = data[0] & 2;
  ++data;
  --size;
  const auto exact = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(exact.get(), data, size);
  const auto reply = tervane::ReadEchoReply(exact.get(), size, raw, haveTtl ? std::optional<int>(64) : std::nullopt);
  const std::size_t needed = raw ? tervane::kIpHeaderSize + tervane::kEchoStampOffset + 4
                                 : tervane::kEchoStampOffset + 4;
  const bool readable = size >= needed && (raw || haveTtl);
  if (reply.has_value() != readable) std::abort();
  if (reply) {
    const std::size_t at = (raw ? tervane::kIpHeaderSize : 0) + tervane::kEchoStampOffset;
    if (reply->stamp != tervane::ReadLe32(exact.get() + at)) std::abort();
    if (reply->ttl != (raw ? exact[tervane::kIpTtlOffset] : 64)) std::abort();
  }
  return 0;
}
