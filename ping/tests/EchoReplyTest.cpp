/*
 * Checks that ReadEchoReply tells a Destination Unreachable from an echo reply, and reads the echo
 * request it quotes only when the quote holds a whole IPv4 header and the first eight bytes of
 * ICMP. It also checks that ReadQuotedEcho reads a request given without any IP header. Helpers
 * build each datagram by hand and join the parts with operator+: an IPv4 header, an ICMP header,
 * then the quoted datagram.
 */
#include "EchoReply.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "IcmpEcho.h"

namespace tervane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An IPv4 header of `words` 32-bit words (options zero) from 10.0.0.1 to `to`.
Bytes IpHeader(const char* to, std::uint8_t protocol, int words = 5, std::uint8_t ttl = 64) {
  Bytes header(static_cast<std::size_t>(words) * 4, 0);
  // Version 4 goes in the high nibble and the header length in words in the low one: 5 words gives
  // 0x45, 6 words gives 0x46 and a 24-byte header.
  header[0] = static_cast<std::uint8_t>(0x40 | words);
  header[8] = ttl;
  // Bytes 8 and 9 are TTL and protocol; the source and destination addresses follow at 12 and 16,
  // in network order.
  header[9] = protocol;
  inet_pton(AF_INET, "10.0.0.1", &header[12]);
  inet_pton(AF_INET, to, &header[16]);
  return header;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Cuts a built request to its first `length` bytes, so `length` must not exceed kEchoRequestSize.
Bytes Echo(std::uint16_t identifier, std::uint16_t sequence, std::size_t length = kEchoRequestSize) {
  const EchoRequest r = BuildEchoRequest(identifier, sequence, 0x01020304);
  return Bytes(r.begin(), r.begin() + static_cast<long>(length));
}

// A Destination Unreachable of `code` quoting `quote`.
Bytes Unreachable(std::uint8_t code, const Bytes& quote) { return Bytes{3, code, 0, 0, 0, 0, 0, 0} + quote; }

// Gives the address as inet_pton stores it, in network byte order, to compare with the quoted
// destination.
std::uint32_t Address(const char* text) {
  std::uint32_t a = 0;
  inet_pton(AF_INET, text, &a);
  return a;
}

// An empty `code` expects no Destination Unreachable, and an empty `quoted` expects no quote to be
// read.
struct QuoteCase {
  const char* name;
  Bytes datagram;  // as a raw socket hands it over
  std::optional<std::uint8_t> code;
  std::optional<QuotedEcho> quoted;
};

class UnreachableTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(UnreachableTest, TheQuotedRequestIsReadFromAWholeQuoteOnly) {
  const Bytes& d = GetParam().datagram;
  const auto reply = ReadEchoReply(d.data(), d.size(), true, std::nullopt);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->IsDestinationUnreachable(), GetParam().code.has_value());
  if (GetParam().code) {
    EXPECT_EQ(reply->code, *GetParam().code);
  }
  ASSERT_EQ(reply->quoted.has_value(), GetParam().quoted.has_value());
  if (!reply->quoted) return;
  EXPECT_EQ(reply->quoted->destination, GetParam().quoted->destination);
  EXPECT_EQ(reply->quoted->protocol, GetParam().quoted->protocol);
  EXPECT_EQ(reply->quoted->type, GetParam().quoted->type);
  EXPECT_EQ(reply->quoted->identifier, GetParam().quoted->identifier);
  EXPECT_EQ(reply->quoted->sequence, GetParam().quoted->sequence);
}

const Bytes kOurRequest = IpHeader("192.0.2.7", 1) + Echo(0x1234, 0x0042);

// In the failing cases, a quote of 20 + 5 bytes is cut short, 0x65 carries version 6, and 0x4F
// claims 15 words (60 bytes) where only 40 are quoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachableTest,
    ::testing::Values(
        QuoteCase{"HostUnreachable", IpHeader("10.0.0.9", 1) + Unreachable(1, kOurRequest), 1,
                  QuotedEcho{Address("192.0.2.7"), 1, 8, 0x1234, 0x0042}},
        // Only the first 8 bytes of the quoted message are needed (routers need send no more).
        QuoteCase{"EightBytesQuoted",
                  IpHeader("10.0.0.9", 1) + Unreachable(0, IpHeader("192.0.2.7", 1) + Echo(7, 9, 8)), 0,
                  QuotedEcho{Address("192.0.2.7"), 1, 8, 7, 9}},
        // The quoted header's own length places the echo.
        QuoteCase{"QuotedHeaderWithOptions",
                  IpHeader("10.0.0.9", 1) + Unreachable(1, IpHeader("192.0.2.7", 1, 6) + Echo(5, 6)), 1,
                  QuotedEcho{Address("192.0.2.7"), 1, 8, 5, 6}},
        // A datagram of another protocol is quoted as it is, for the engine to pass over.
        QuoteCase{"UdpQuoted", IpHeader("10.0.0.9", 1) + Unreachable(3, IpHeader("192.0.2.7", 17) + Bytes(8, 0)), 3,
                  QuotedEcho{Address("192.0.2.7"), 17, 0, 0, 0}},
        QuoteCase{"QuoteCutShort",
                  IpHeader("10.0.0.9", 1) + Unreachable(1, IpHeader("192.0.2.7", 1) + Bytes{8, 0, 0, 0, 1}), 1,
                  std::nullopt},
        QuoteCase{"QuoteNotIpv4", IpHeader("10.0.0.9", 1) + Unreachable(1, Bytes{0x65} + Bytes(27, 0)), 1,
                  std::nullopt},
        QuoteCase{"QuotedHeaderLongerThanTheQuote",
                  IpHeader("10.0.0.9", 1) + Unreachable(1, Bytes{0x4F} + Bytes(39, 0)), 1, std::nullopt},
        // An echo reply quotes nothing, whatever follows its header.
        QuoteCase{"EchoReply", IpHeader("10.0.0.9", 1) + Bytes{0, 0, 0, 0, 0, 0, 0, 0} + kOurRequest, std::nullopt,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With false the bytes start at the ICMP header, so no destination is read; 8 bytes are enough and
// 7 are not.
TEST(QueuedErrorTest, TheErrorQueueGivesTheRequestWithoutItsHeader) {
  const Bytes echo = Echo(0x0101, 0x0203);
  const auto quoted = ReadQuotedEcho(echo.data(), 8, false);
  ASSERT_TRUE(quoted.has_value());
  EXPECT_FALSE(quoted->destination.has_value());
  EXPECT_EQ(quoted->type, 8);
  EXPECT_EQ(quoted->identifier, 0x0101);
  EXPECT_EQ(quoted->sequence, 0x0203);
  EXPECT_FALSE(ReadQuotedEcho(echo.data(), 7, false).has_value());
}

}  // namespace
}  // namespace tervane
