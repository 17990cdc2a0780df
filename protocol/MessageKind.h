#pragma once
// What the first byte of a datagram says it is. The probe carries no kind
// byte (it is 8 encrypted bytes); a device reply begins with the device's
// type letter; every datagram of the settings push begins with its kind.

#include <string>
#include <string_view>

namespace tervane {

enum class MessageKind : char {
  UpdateRequest = '1',      // to a device: '1' and its mac
  Challenge = '2',          // from a device: '2', 8 challenge bytes, its mac
  ChallengeResponse = '3',  // to a device: '3', the answer, the mac, the settings text
  UpdateAck = '4',          // from a device: '4' and its mac
  MacNotice = '5',          // to a device: '5' and the mac of its longest-format reply
};

// The type letter a device reply begins with.
enum class DeviceType : char {
  AccessPoint = 'A',
  Infrastructure = 'I',
  ClientS = 'S',  // the two kinds of Ethernet client bridge
  ClientR = 'R',
};

constexpr char KindByte(MessageKind kind) { return static_cast<char>(kind); }
constexpr char TypeLetter(DeviceType type) { return static_cast<char>(type); }

constexpr bool IsDeviceTypeLetter(int c) {
  return c == TypeLetter(DeviceType::AccessPoint) || c == TypeLetter(DeviceType::Infrastructure) ||
         c == TypeLetter(DeviceType::ClientS) || c == TypeLetter(DeviceType::ClientR);
}
// Counted as access points in the window and by scripts.
constexpr bool IsAccessPointType(int type) { return type == TypeLetter(DeviceType::AccessPoint); }
// Counted as Ethernet clients.
constexpr bool IsClientType(int type) {
  return type == TypeLetter(DeviceType::ClientS) || type == TypeLetter(DeviceType::ClientR);
}

// A datagram of the given kind: the kind byte followed by `body`.
inline std::string KindMessage(MessageKind kind, std::string_view body) {
  std::string message(1, KindByte(kind));
  message += body;
  return message;
}

// True when a received datagram is of the given kind.
constexpr bool IsKind(std::string_view datagram, MessageKind kind) {
  return !datagram.empty() && datagram[0] == KindByte(kind);
}

}  // namespace tervane
