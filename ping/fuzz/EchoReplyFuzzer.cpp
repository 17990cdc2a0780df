// Echo replies as they arrive on either kind of socket: whatever the bytes, the reader takes
// the TTL and the echo fields only from a datagram long enough to hold them (after the IP
// header of the length it states), and reads nothing beyond it (the bytes are copied to a
// buffer of their exact length for the sanitizer).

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
  // A raw datagram's echo starts after the IP header, whose length the header gives.
  const std::size_t header = raw ? (size >= tervane::kIpHeaderSize ? (exact[0] & 0x0Fu) * 4u : 0) : 0;
  const bool readable = raw ? size >= tervane::kIpHeaderSize && header >= tervane::kIpHeaderSize &&
                                  size >= header + tervane::kEchoStampOffset + 4
                            : haveTtl && size >= tervane::kEchoStampOffset + 4;
  if (reply.has_value() != readable) std::abort();
  if (reply) {
    const std::uint8_t* echo = exact.get() + header;
    if (reply->stamp != tervane::ReadLe32(echo + tervane::kEchoStampOffset)) std::abort();
    if (reply->type != echo[0] || reply->code != echo[1]) std::abort();
    if (reply->identifier != tervane::ReadLe16(echo + 4) || reply->sequence != tervane::ReadLe16(echo + 6)) std::abort();
    if (reply->ttl != (raw ? exact[tervane::kIpTtlOffset] : 64)) std::abort();
  }
  return 0;
}
