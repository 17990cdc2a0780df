#pragma once
// The datagrams of the device protocol as bytes: the probe, the parts of a
// challenge and the response to it, the settings text. No state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CAPinfo.h"
#include "MessageKind.h"

namespace tervane {

inline constexpr std::uint16_t kDevicePort = 192;
inline constexpr std::size_t kReceiveBufferSize = 100;  // longer datagrams are dropped
inline constexpr std::string_view kProbePlainText = "all quve";

// The 8-byte discovery probe: "all quve" encrypted under the key text.
std::string BuildProbe(std::string_view keyText);

// True when `datagram` is the discovery probe made under the key text.
bool IsProbe(std::string_view keyText, std::string_view datagram);

// Challenge bytes follow the kind byte of a Challenge and of its response.
inline constexpr std::size_t kChallengeSize = 8;

// A Challenge or ChallengeResponse cut after its kind byte: the challenge (or
// answer) bytes, then the rest (the mac, and in a response the settings
// text). Nothing when the datagram is too short to hold the bytes.
struct ChallengeParts {
  std::string_view bytes;
  std::string_view rest;
};
std::optional<ChallengeParts> SplitChallenge(std::string_view datagram);

// A text of a device datagram: it ends at the end of its bytes or at an
// earlier zero byte (a challenge's or acknowledgement's mac).
inline std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// The values a record's settings text carries, in their order; the reboot
// flag follows them as "1" or "0".
std::array<const std::string*, 6> SentValues(const CAPinfo& record);
inline constexpr std::size_t kSettingsFieldCount = 7;

// The answer to challenge bytes q: E_K(NOT D_K(q)) of its first 8 bytes; empty when q
// holds fewer than 8.
std::string AnswerChallenge(std::string_view keyText, std::string_view q);

// A record's settings as sent to its device, each field followed by '$'.
std::string SettingsText(const CAPinfo& record);

// The grid's header of the first sent value that contains '$', which would
// shift every later field on the device; empty when none does. The one home
// of that rule: a record it names is never sent.
std::string_view UnsafeSettingsField(const CAPinfo& record);
inline bool SettingsTextUnsafe(const CAPinfo& record) { return !UnsafeSettingsField(record).empty(); }

// The ChallengeResponse for challenge bytes q: '3', the answer, the mac as
// the device wrote it, the settings text of `values`.
std::string ChallengeResponse(std::string_view keyText, std::string_view q, std::string_view mac,
                              const CAPinfo& values);

}  // namespace tervane
