// Echo replies and error messages as they arrive on either kind of socket: whatever the
// bytes, the reader takes the TTL and the echo fields only from a datagram long enough to
// hold them (after the IP header of the length it states), the quoted request of a
// Destination Unreachable only from a quote that holds an IPv4 header and 8 bytes after it,
// and reads nothing beyond the datagram (the bytes are copied to a buffer of their exact
// length for the sanitizer). The first byte chooses: bit 0 a raw socket's datagram, bit 1
// a TTL beside it, bit 2 the datagram socket's error queue (the quote alone).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "EchoReply.h"
#include "IcmpEcho.h"

namespace {

// The quote as the reader must see it, worked out from the bytes.
std::optional<tervane::QuotedEcho> ExpectedQuote(const std::uint8_t* p, std::size_t size, bool withIpHeader) {
  tervane::QuotedEcho q;
  std::size_t header = 0;
  if (withIpHeader) {
    if (size < 20 || p[0] >> 4 != 4) return std::nullopt;
    header = (p[0] & 0x0Fu) * 4u;
    if (header < 20 || size < header) return std::nullopt;
    q.protocol = p[9];
    q.destination = std::uint32_t{0};
    std::memcpy(&*q.destination, p + 16, 4);
  }
  if (size < header + 8) return std::nullopt;
  q.type = p[header];
  q.identifier = static_cast<std::uint16_t>(p[header + 4] | p[header + 5] << 8);
  q.sequence = static_cast<std::uint16_t>(p[header + 6] | p[header + 7] << 8);
  return q;
}

bool Same(const std::optional<tervane::QuotedEcho>& a, const std::optional<tervane::QuotedEcho>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->destination == b->destination && a->protocol == b->protocol && a->type == b->type &&
         a->identifier == b->identifier && a->sequence == b->sequence;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool raw = data[0] & 1;
  const bool haveTtl = data[0] & 2;
  const bool errorQueue = data[0] & 4;
  ++data;
  --size;
  const auto exact = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(exact.get(), data, size);

  if (errorQueue) {
    if (!Same(tervane::ReadQuotedEcho(exact.get(), size, raw), ExpectedQuote(exact.get(), size, raw))) std::abort();
    return 0;
  }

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
    if (reply->identifier != tervane::ReadLe16(echo + 4) || reply->sequence != tervane::ReadLe16(echo + 6))
      std::abort();
    if (reply->ttl != (raw ? exact[tervane::kIpTtlOffset] : 64)) std::abort();
    // Only a Destination Unreachable quotes a request, after its own 8 bytes.
    const auto quote = echo[0] == 3 ? ExpectedQuote(echo + 8, size - header - 8, true) : std::nullopt;
    if (!Same(reply->quoted, quote)) std::abort();
  }
  return 0;
}
