/*
 * Builds and reads the bytes of the device exchange under a Blowfish key taken from a key text. It
 * covers the CBC-encrypted probe and its check, the split and answer of a challenge, and the
 * '$'-separated settings text that a challenge response carries after the answer and the mac. One
 * cached cipher per thread serves every call. SentValues fixes the field order that both the
 * settings text and the '$' check walk.
 */
#include "DeviceMessages.h"

#include "BlowfishCipher.h"
#include "DeviceColumns.h"
#include "SettingsChecks.h"

namespace tervane {
namespace {

const std::uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The cipher of a key text. The key schedule costs far more than the few blocks each use
// needs, and a run keeps one password for long: it is built again only for another key.
const BlowfishCipher& CipherOf(std::string_view keyText) {
  // Held per thread, so threads never rebuild each other's cipher. The cache compares the
  // DeviceKey result, so key texts that give the same key share one schedule.
  thread_local std::string key;
  thread_local std::optional<BlowfishCipher> cipher;
  const std::string_view wanted = DeviceKey(keyText);
  if (!cipher || key != wanted) {
    cipher.emplace(wanted);
    key.assign(wanted);
  }
  return *cipher;
}

}  // namespace

std::string BuildProbe(std::string_view keyText) {
  const BlowfishCipher& cipher = CipherOf(keyText);
  // The probe has the plaintext's length, 8 bytes.
  std::string probe(kProbePlainText.size(), '\0');
  cipher.Encrypt(Bytes(kProbePlainText), reinterpret_cast<std::uint8_t*>(probe.data()), probe.size(), kModeCBC);
  return probe;
}

bool IsProbe(std::string_view keyText, std::string_view datagram) {
  // Any other length is refused before anything is decrypted.
  if (datagram.size() != kProbePlainText.size()) return false;
  const BlowfishCipher& cipher = CipherOf(keyText);
  std::string plain(kProbePlainText.size(), '\0');
  cipher.Decrypt(Bytes(datagram), reinterpret_cast<std::uint8_t*>(plain.data()), plain.size(), kModeCBC);
  return plain == kProbePlainText;
}

std::optional<ChallengeParts> SplitChallenge(std::string_view datagram) {
  // Needs the kind byte plus 8 challenge bytes, and the kind byte is not checked. A 9-byte
  // datagram gives 8 bytes and an empty rest; an 8-byte one gives nothing.
  if (datagram.size() < 1 + kChallengeSize) return std::nullopt;
  return ChallengeParts{datagram.substr(1, kChallengeSize), datagram.substr(1 + kChallengeSize)};
}

std::string AnswerChallenge(std::string_view keyText, std::string_view q) {
  if (q.size() < kChallengeSize) return {};
  const BlowfishCipher& cipher = CipherOf(keyText);
  std::array<std::uint8_t, kChallengeSize> x{};
  // Only q's first 8 bytes are used; any later bytes are ignored.
  cipher.Decrypt(Bytes(q.substr(0, kChallengeSize)), x.data(), x.size(), kModeCBC);
  for (auto& b : x) b = static_cast<std::uint8_t>(~b);
  std::string answer(kChallengeSize, '\0');
  cipher.Encrypt(x.data(), reinterpret_cast<std::uint8_t*>(answer.data()), answer.size(), kModeCBC);
  return answer;
}

// The pointers point into r and are valid only while r lives.
std::array<const std::string*, 6> SentValues(const CAPinfo& r) {
  return {&r.ip, &r.mask, &r.gateway, &r.devName, &r.channel, &r.dhcp};
}

std::string SettingsText(const CAPinfo& r) {
  std::string text;
  for (const std::string* field : SentValues(r)) {
    text += *field;
    text += '$';
  }
  // Values a to f with reboot set give "a$b$c$d$e$f$1$", which is seven fields,
  // kSettingsFieldCount.
  text += r.reboot ? "1$" : "0$";
  return text;
}

std::string_view UnsafeSettingsField(const CAPinfo& r) {
  // The columns of SentValues, in its order.
  static constexpr DeviceColumn kSentColumns[] = {kColIp, kColMask, kColGateway, kColDevName, kColChannel, kColDhcp};
  const auto values = SentValues(r);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A DeviceColumn value equals its position in kColumns. The first field holding '$' is the one
    // named.
    if (ContainsDollar(*values[i])) return kColumns[kSentColumns[i]].header;
  }
  return {};
}

std::string ChallengeResponse(std::string_view keyText, std::string_view q, std::string_view mac,
                              const CAPinfo& values) {
  // The answer is empty when q is short, so the mac then follows the kind byte directly.
  std::string response(1, KindByte(MessageKind::ChallengeResponse));
  response += AnswerChallenge(keyText, q);
  response += mac;
  response += SettingsText(values);
  return response;
}

}  // namespace tervane
