#pragma once
// Every settings push, from the update request to the verdict, for the grid
// and the command line alike. Per device it holds the values sent (a
// snapshot taken when the request goes out), the request and its time, the
// challenge answered, the acknowledgement and the verification, and it
// decides once: acknowledged, no answer, verified, or not verified with the
// fields that differ. No socket and no clock of its own: datagrams go out
// through a DatagramSender and time is read from the clock it is given, so a
// test drives it with a scripted device and a fake clock.
//
// What is believed: a Challenge only from the device port, for a device with
// a request of ours in flight, arriving on the interface (and the socket) the
// request went through, once per request and within the challenge window; an
// UpdateAck only after that device's Challenge was answered, from the device
// port, once per exchange. Anything else changes nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CAPinfo.h"
#include "DatagramSender.h"

namespace tervane {

using TimePoint = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// A device challenges only in answer to an update request; a Challenge is answered only for
// a device sent a request this long ago at most, once per request. Anything else could be a
// third party asking us to answer a device's challenge for it.
inline constexpr std::chrono::seconds kChallengeWindow{5};

struct PushTiming {
  Milliseconds challengeWindow = kChallengeWindow;
  // From the request to the acknowledgement; a device silent this long has no answer.
  Milliseconds ackWait{5000};
  // Verification: this long after the last acknowledgement the acknowledged
  // devices are probed again through their interfaces, every `verifyRepeat`
  // (a rebooting device comes back), until each one's reply was compared or
  // `verifyWait` has passed.
  bool verify = true;
  Milliseconds verifyDelay{1000};
  Milliseconds verifyWait{3000};
  Milliseconds verifyRepeat{1000};
};

enum class PushOutcome {
  Pending,       // the request went out; no acknowledgement yet
  Acknowledged,  // the device confirmed; verification (if any) to come
  NoChallenge,   // the device never answered the request
  NoAnswer,      // its challenge was answered, but it never confirmed
  Verified,      // it reports the values sent
  NotVerified,   // it reports other values, or none, after confirming
};

// Where a datagram came from: its arrival interface (0: not told), its
// source port, and which of our sockets (one per password) received it.
struct Arrival {
  unsigned interfaceIndex = 0;
  std::uint16_t sourcePort = 0;
  unsigned keySlot = 0;
};

struct PushExchange {
  std::uint64_t id = 0;
  std::string mac;  // the device's own text, sent back to it as it stands
  CAPinfo sent;     // the values sent
  std::string keyText;
  unsigned interfaceIndex = 0;  // where the request went (0: every probed interface)
  unsigned keySlot = 0;
  TimePoint requested{};
  std::optional<TimePoint> challenged;
  std::optional<TimePoint> acknowledged;
  std::optional<TimePoint> verifyProbed;  // the first verification probe
  PushOutcome outcome = PushOutcome::Pending;
  // A newer push to the device took its place before its outcome was final;
  // the listener is told so once, with the outcome it had got to.
  bool replaced = false;
  // Not verified: the fields the device reports otherwise; empty when it did
  // not answer the verification probe at all.
  std::vector<std::string> differing;

  // The device has not confirmed these values: its edited values must stand.
  bool AwaitsAck() const { return !acknowledged.has_value(); }
};

// How an outcome reads for the operator and in scripts: "waiting" (or "sent
// again before it was answered" for a replaced exchange),
// "acknowledged", "no answer", "no challenge", "verified", "not verified:
// name, dhcp", "not verified: no answer to the verification probe".
std::string OutcomeText(const PushExchange& exchange);

// The settings fields (ip, mask, gateway, name, channel, dhcp) in which what
// a device reports differs from what was sent. Fields the device's reply
// form does not carry are never claimed.
std::vector<std::string> DifferingFields(const CAPinfo& sent, const DeviceValues& reported, ReplyFormat format);

// Why a Challenge or UpdateAck was not believed.
enum class PushVerdict {
  Accepted,
  TooShort,         // fewer bytes than the kind needs
  NotRequested,     // no push of ours to that device
  WrongPort,        // not from the device port
  WrongSocket,      // to a socket of another password than the request's
  WrongInterface,   // not on the interface the request went through
  AlreadyAnswered,  // a second challenge to the same request
  TooLate,          // after the challenge window
  NotChallenged,    // an acknowledgement before its challenge was answered
  AlreadyAcknowledged,
};
const char* PushVerdictText(PushVerdict verdict);

class PushEngine {
 public:
  using Clock = std::function<TimePoint()>;
  // Told each time an exchange's outcome changes.
  using Listener = std::function<void(const PushExchange&)>;

  PushEngine(DatagramSender& sender, std::uint16_t devicePort, Clock clock);
  PushEngine(const PushEngine&) = delete;
  PushEngine& operator=(const PushEngine&) = delete;

  void SetTiming(const PushTiming& timing) { timing_ = timing; }
  const PushTiming& timing() const { return timing_; }
  void SetListener(Listener listener) { listener_ = std::move(listener); }
  void SetClock(Clock clock) { now_ = std::move(clock); }
  TimePoint Now() const { return now_(); }

  struct Request {
    const CAPinfo* record;  // the values to send, taken now
    std::string keyText;    // the key of the password the device answered to
  };
  // Sends an update request for each record and starts its exchange. A
  // device with an exchange still waiting gets a new one with the newest
  // values; the others keep theirs. Returns the exchange ids, in order.
  std::vector<std::uint64_t> Push(const std::vector<Request>& requests);

  // A Challenge: answered (the response goes out through the request's
  // interface and socket) or not, and why.
  PushVerdict HandleChallenge(std::string_view datagram, const Arrival& arrival);
  // An UpdateAck: believed or not, and why. On Accepted, `mac` is the device's text.
  PushVerdict HandleAck(std::string_view datagram, const Arrival& arrival, std::string* mac = nullptr);
  // A device reply was merged into `record`: compared with what was sent
  // when its exchange is being verified.
  void HandleReply(const CAPinfo& record);
  // True while the device's exchange waits for a verification reply: such a
  // reply is taken even when no discovery round of ours is open.
  bool Verifying(std::string_view macKey) const;

  // Time passed: waits that ended are decided, verification probes go out.
  void Advance();
  // When Advance has something to do next; nothing when no exchange waits.
  std::optional<TimePoint> NextDeadline() const;

  // The device's latest exchange, or nullptr.
  const PushExchange* Latest(std::string_view macKey) const;
  // True while the device's latest push has not been confirmed.
  bool AwaitsAck(std::string_view macKey) const;

  // The exchanges of the current run: those started since the engine was
  // last idle, one per device (the newest), in the order they started.
  std::vector<const PushExchange*> Run() const;
  // Nothing more is awaited of the device: an outcome other than waiting,
  // and verified or not when verification is on. (A late acknowledgement may
  // still turn "no answer" into "acknowledged".)
  bool Settled(const PushExchange& exchange) const;
  // Every exchange of the run is settled.
  bool Idle() const;
  // Forgets the exchanges that wait for nothing more (a new discovery cycle
  // starts); those in flight go on.
  void ForgetSettled();

 private:
  PushExchange* Find(std::string_view datagramMac);
  void Decide(PushExchange& exchange, PushOutcome outcome);
  void SendVerificationProbes(TimePoint now);

  DatagramSender& sender_;
  std::uint16_t devicePort_;
  Clock now_;
  PushTiming timing_;
  Listener listener_;
  std::uint64_t nextId_ = 1;
  // MacKey -> the device's newest exchange.
  std::map<std::string, PushExchange, std::less<>> byDevice_;
  std::vector<std::string> runOrder_;  // keys in the order their exchanges started
  // When the acknowledged devices are probed for verification next.
  std::optional<TimePoint> verifyAt_;
};

}  // namespace tervane
