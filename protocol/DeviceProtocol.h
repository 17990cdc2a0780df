#pragma once
// The device protocol without a socket: what to do with each datagram that
// arrives, and what to send for a probe or a settings push. Every datagram
// goes to the limited broadcast address at the device port.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "APList.h"
#include "DeviceOwner.h"
#include "MessageKind.h"

namespace tervane {

inline constexpr std::uint16_t kDevicePort = 192;
inline constexpr std::size_t kReceiveBufferSize = 100;  // longer datagrams are dropped
inline constexpr std::string_view kProbePlainText = "all quve";
inline constexpr std::string_view kNoApUpdated = "No AP updated";
// A device challenges only in answer to an update request; a Challenge is answered only for
// a MAC sent a request this long ago at most, once per request. Anything else could be a
// third party asking us to answer a device's challenge for it.
inline constexpr std::chrono::seconds kChallengeWindow{5};

// Moves one datagram to the device port at 255.255.255.255.
class DatagramSender {
 public:
  virtual ~DatagramSender() = default;
  // Through every interface that is probed.
  virtual void SendDatagram(std::string_view bytes) = 0;
  // Through the interface with this kernel index only, where a device
  // answered; 0 (not known) is the same as SendDatagram.
  virtual void SendDatagramVia(std::string_view bytes, unsigned interfaceIndex) {
    (void)interfaceIndex;
    SendDatagram(bytes);
  }
};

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

// The values a record's settings text carries, in their order; the reboot
// flag follows them as "1" or "0".
std::array<const std::string*, 6> SentValues(const CAPinfo& record);
inline constexpr std::size_t kSettingsFieldCount = 7;

// The answer to challenge bytes q: E_K(NOT D_K(q)) of its first 8 bytes; empty when q
// holds fewer than 8.
std::string AnswerChallenge(std::string_view keyText, std::string_view q);

// A record's settings as sent to its device, each field followed by '$'.
std::string SettingsText(const CAPinfo& record);

// True when a value sent in the settings text contains '$', which would
// shift every later field on the device.
bool SettingsTextUnsafe(const CAPinfo& record);

// The grid's header of the first sent value that contains '$', or empty.
std::string_view UnsafeSettingsField(const CAPinfo& record);

class DeviceProtocol {
 public:
  DeviceProtocol(DatagramSender& sender, DeviceOwner* owner) : sender_(sender), owner_(owner) {}
  ~DeviceProtocol() = default;
  DeviceProtocol(const DeviceProtocol&) = delete;
  DeviceProtocol& operator=(const DeviceProtocol&) = delete;

  void SetOwner(DeviceOwner* owner) { owner_ = owner; }
  // The clock that times the challenge window (steady_clock unless a test sets another).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(Clock now) { now_ = std::move(now); }
  DeviceOwner* owner() const { return owner_; }

  // One received datagram of `length` bytes (its true length, which may be
  // more than the bytes held in data when the receive truncated it), that
  // arrived on the interface with kernel index `arrival` (0: not known).
  void HandleDatagram(const std::uint8_t* data, std::size_t length, unsigned arrival = 0);
  void HandleDatagram(std::string_view datagram, unsigned arrival = 0) {
    HandleDatagram(reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size(), arrival);
  }

  // Starts a discovery cycle: clears modified, seen, shown and updated.
  void ClearRoundFlags();
  // Sends the discovery probe under the owner's key text.
  void SendProbe();
  // Sends the probe through the interface with this kernel index only (0:
  // every probed interface), without starting a discovery cycle.
  void SendProbeVia(unsigned interfaceIndex);
  // Sends an update request for every selected row whose record is modified.
  void UpdateSelected();

  // The record the last accepted device reply was merged into, so an owner
  // need not walk the whole list after every reply; nullptr before any.
  CAPinfo* lastMerged() const { return lastMerged_; }
  // Devices that answered since the discovery cycle began (ClearRoundFlags).
  std::size_t seenThisCycle() const { return seenThisCycle_; }

  // The record that needs a grid row after the last reply, or nullptr. Only
  // the record just merged can have become seen without a row in this cycle:
  // every earlier one got its row when its reply came. The record returned
  // is given `row` and marked shown; the caller inserts its row there.
  CAPinfo* TakeRecordToShow(int row);

  APList apList;

 private:
  void HandleDeviceReply(std::string_view datagram, unsigned arrival);
  const std::string& NameOfInterface(unsigned index);
  void HandleChallenge(std::string_view datagram);
  void HandleUpdateAck(std::string_view datagram);
  std::string KeyText() const;

  DatagramSender& sender_;
  DeviceOwner* owner_;
  CAPinfo* lastMerged_ = nullptr;
  Clock now_ = [] { return std::chrono::steady_clock::now(); };
  // MAC text of each update request still waiting for its challenge -> when it was sent.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> awaitingChallenge_;
  std::size_t seenThisCycle_ = 0;
  // Interface names by index, looked up once per discovery cycle.
  std::vector<std::pair<unsigned, std::string>> interfaceNames_;
};

}  // namespace tervane
