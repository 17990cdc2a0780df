#pragma once
// The device protocol without a socket: it takes each datagram that arrives
// (with its arrival interface, source port and the socket it came to) and
// says what became of it: a device merged, a challenge answered, an
// acknowledgement believed, or the datagram ignored and why. Its push engine
// owns every exchange of a settings push. Every datagram goes to the limited
// broadcast address at the device port.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "APList.h"
#include "DatagramSender.h"
#include "DeviceMessages.h"
#include "DeviceOwner.h"
#include "MessageKind.h"
#include "PushEngine.h"

namespace tervane {

inline constexpr std::string_view kNoApUpdated = "No AP updated";

// The most devices the list holds: more than any segment an operator sets
// up by hand, and a bound on what a host that floods the segment with
// invented replies can make us keep.
inline constexpr std::size_t kMaxDevices = 100'000;

// The key slot of a device whose password is no longer probed with.
inline constexpr unsigned kNoKeySlot = ~0u;

// Why a datagram changed nothing.
enum class IgnoreReason {
  BadLength,    // empty, or longer than any device datagram
  UnknownKind,  // a first byte that is no device datagram's
  BadReply,     // a reply lacking a separator its form requires
  NoRoundOpen,  // a reply while no discovery round of ours is open
  ListFull,     // a new device beyond kMaxDevices
  ChallengeRefused,
  AckRefused,
};
inline constexpr std::size_t kIgnoreReasonCount = 7;
const char* IgnoreReasonText(IgnoreReason reason);

struct DatagramEvent {
  enum class Kind { Ignored, DeviceMerged, ChallengeAnswered, AckAccepted };
  Kind kind = Kind::Ignored;
  IgnoreReason reason = IgnoreReason::UnknownKind;  // Ignored
  PushVerdict verdict = PushVerdict::Accepted;      // ChallengeRefused, AckRefused
  CAPinfo* record = nullptr;                        // DeviceMerged; AckAccepted when listed
  bool newDevice = false;                           // DeviceMerged: not in the list before
  bool editKept = false;  // DeviceMerged: the record holds an edit the device has not confirmed
};

class DeviceProtocol {
 public:
  using Clock = PushEngine::Clock;
  using DebugLog = std::function<void(const std::string& line)>;

  DeviceProtocol(DatagramSender& sender, DeviceOwner* owner, std::uint16_t devicePort = kDevicePort);
  DeviceProtocol(const DeviceProtocol&) = delete;
  DeviceProtocol& operator=(const DeviceProtocol&) = delete;

  // The clock of the push engine (steady_clock unless a test sets another).
  void SetClock(Clock now) { engine_.SetClock(std::move(now)); }
  // Told one line for every datagram ignored and why.
  void SetDebugLog(DebugLog log) { debugLog_ = std::move(log); }

  // The key text of each password probed with, by key slot (the socket that
  // probes with it). Without any, slot 0 uses the owner's key text. Devices
  // already listed follow their password to its new slot; one whose password
  // is no longer in the list is not pushed to until it answers again.
  void SetKeyTexts(std::vector<std::string> keyTexts);
  std::size_t KeySlotCount() const { return keyTexts_.empty() ? 1 : keyTexts_.size(); }
  std::string KeyTextOf(unsigned keySlot) const;

  // One received datagram of `length` bytes (its true length, which may be
  // more than the bytes held in data when the receive truncated it).
  DatagramEvent HandleDatagram(const std::uint8_t* data, std::size_t length, const Arrival& arrival = {});
  DatagramEvent HandleDatagram(std::string_view datagram, const Arrival& arrival = {}) {
    return HandleDatagram(reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size(), arrival);
  }

  // Device replies are merged only while a discovery round of ours is open
  // (the driver of the rounds says so), and from devices being verified.
  void SetRoundOpen(bool open) { roundOpen_ = open; }
  bool roundOpen() const { return roundOpen_; }

  // Starts a discovery cycle: clears modified, seen, shown and updated, and
  // lets go of the devices no push is waiting for.
  void ClearRoundFlags();
  // Sends the discovery probe under each password's key, from its socket,
  // through every probed interface.
  void SendProbe();

  // The settings push of the selected rows' records: an update request for
  // each modified one whose values can be sent, one exchange each in the
  // push engine. A record holding '$' is not sent and gets a message; with
  // nothing sent and nothing refused, "No AP updated".
  struct UpdateResult {
    std::vector<CAPinfo*> sent;
    std::vector<CAPinfo*> refused;
  };
  UpdateResult UpdateSelected(const std::vector<CAPinfo*>& selected);
  // Pushes these records' values whatever their modified flags (a script's
  // push); records holding '$' are refused.
  UpdateResult Push(const std::vector<CAPinfo*>& records);

  PushEngine& engine() { return engine_; }
  const PushEngine& engine() const { return engine_; }

  // The record the last accepted device reply was merged into, so an owner
  // need not walk the whole list after every reply; nullptr before any.
  CAPinfo* lastMerged() const { return lastMerged_; }
  // Devices that answered since the discovery cycle began (ClearRoundFlags).
  std::size_t seenThisCycle() const { return seenThisCycle_; }
  // Datagrams ignored since the start, by reason.
  std::uint64_t IgnoredCount(IgnoreReason reason) const { return ignored_[static_cast<std::size_t>(reason)]; }
  // New devices refused because the list was full, since the cycle began.
  std::size_t refusedThisCycle() const { return refusedThisCycle_; }
  void SetMaxDevices(std::size_t max) { maxDevices_ = max; }

  // The record that needs a grid row after the last reply, or nullptr. Only
  // the record just merged can have become seen without a row in this cycle:
  // every earlier one got its row when its reply came. The record returned
  // is given `row` and marked shown; the caller inserts its row there.
  CAPinfo* TakeRecordToShow(int row);

  APList apList;

 private:
  DatagramEvent HandleDeviceReply(std::string_view datagram, const Arrival& arrival);
  DatagramEvent Ignore(IgnoreReason reason, std::string_view datagram, PushVerdict verdict = PushVerdict::Accepted);
  const std::string& NameOfInterface(unsigned index);

  DatagramSender& sender_;
  DeviceOwner* owner_;
  PushEngine engine_;
  std::vector<std::string> keyTexts_;
  DebugLog debugLog_;
  bool roundOpen_ = true;
  CAPinfo* lastMerged_ = nullptr;
  std::size_t seenThisCycle_ = 0;
  std::size_t refusedThisCycle_ = 0;
  std::size_t maxDevices_ = kMaxDevices;
  std::array<std::uint64_t, kIgnoreReasonCount> ignored_{};
  // Interface names by index, looked up once per discovery cycle.
  std::vector<std::pair<unsigned, std::string>> interfaceNames_;
};

}  // namespace tervane
