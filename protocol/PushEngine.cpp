/*
 * Runs the settings push to devices as one exchange per device, keyed by MacKey. Push sends an
 * update request, and HandleChallenge answers the device's challenge with the settings. HandleAck
 * then records the acknowledgement. When verification is on, probes are sent and HandleReply
 * compares what the device reports with what was sent. Advance, called by the owner around
 * NextDeadline, times out exchanges and repeats probes. byDevice_ keeps the latest exchange of
 * each device, and runOrder_ keeps the order in which devices first joined the run.
 */
#include "PushEngine.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "DeviceColumns.h"
#include "DeviceMessages.h"
#include "MacText.h"

namespace tervane {

std::string OutcomeText(const PushExchange& e) {
  switch (e.outcome) {
    case PushOutcome::Pending:
      // A replaced exchange is still Pending, and this flag tells the listener it was superseded
      // rather than still waiting.
      return e.replaced ? "sent again before it was answered" : "waiting";
    case PushOutcome::Acknowledged:
      return "acknowledged";
    case PushOutcome::NoChallenge:
      return "no challenge";
    case PushOutcome::NoAnswer:
      return "no answer";
    case PushOutcome::Verified:
      return "verified";
    case PushOutcome::NotVerified: {
      // An empty list here is what Advance leaves when verifyWait passes with no verification
      // reply.
      if (e.differing.empty()) return "not verified: no answer to the verification probe";
      std::string text = "not verified: ";
      for (std::size_t i = 0; i < e.differing.size(); ++i) text += (i ? ", " : "") + e.differing[i];
      return text;
    }
  }
  return {};
}

// Fields are compared as text, except the channel, which goes through ChannelText on both sides so
// that two texts it maps alike count as equal.
std::vector<std::string> DifferingFields(const CAPinfo& sent, const DeviceValues& reported, ReplyFormat format) {
  auto name = [](DeviceColumn c) { return std::string(kColumns[c].field); };
  std::vector<std::string> out;
  if (sent.ip != reported.ip) out.push_back(name(kColIp));
  if (sent.mask != reported.mask) out.push_back(name(kColMask));
  if (sent.gateway != reported.gateway) out.push_back(name(kColGateway));
  if (sent.devName != reported.devName) out.push_back(name(kColDevName));
  // A reply without channel and DHCP says nothing about them.
  if (CarriesChannelAndDhcp(format)) {
    if (ChannelText(sent.channel) != ChannelText(reported.channel)) out.push_back(name(kColChannel));
    if (sent.dhcp != reported.dhcp) out.push_back(name(kColDhcp));
  }
  return out;
}

const char* PushVerdictText(PushVerdict verdict) {
  switch (verdict) {
    case PushVerdict::Accepted:
      return "accepted";
    case PushVerdict::TooShort:
      return "too short";
    case PushVerdict::NotRequested:
      return "no update request of ours to that device";
    case PushVerdict::WrongPort:
      return "not from the device port";
    case PushVerdict::WrongSocket:
      return "to the socket of another password than the request's";
    case PushVerdict::WrongInterface:
      return "not on the interface the request went through";
    case PushVerdict::AlreadyAnswered:
      return "its request's challenge was answered already";
    case PushVerdict::TooLate:
      return "after the challenge window";
    case PushVerdict::NotChallenged:
      return "before its challenge was answered";
    case PushVerdict::AlreadyAcknowledged:
      return "acknowledged already";
  }
  return "";
}

// Every time the engine reads, for requests, windows and deadlines, comes from this clock.
PushEngine::PushEngine(DatagramSender& sender, std::uint16_t devicePort, Clock clock)
    : sender_(sender), devicePort_(devicePort), now_(std::move(clock)) {}

std::vector<std::uint64_t> PushEngine::Push(const std::vector<Request>& requests) {
  // An Update that sends nothing is no new run: the last one's late
  // acknowledgements still count.
  if (requests.empty()) return {};
  // Idle is true when every kept exchange is settled, or none is kept; otherwise the new requests
  // join the run in progress and its exchanges stay.
  if (Idle()) {
    // A new run: what the last one decided is the callers' to keep now.
    byDevice_.clear();
    runOrder_.clear();
    verifyAt_.reset();
  }
  // All requests of one call share this request time.
  const TimePoint now = now_();
  std::vector<std::uint64_t> ids;
  ids.reserve(requests.size());
  for (const Request& request : requests) {
    const CAPinfo& record = *request.record;
    // The key lets a later datagram with padded or lower-case MAC text find this exchange, while
    // exchange.mac keeps the record's own text for sending.
    std::string key = MacKey(record.mac);
    PushExchange exchange;
    exchange.id = nextId_++;
    exchange.mac = record.mac;
    exchange.sent = record;
    exchange.keyText = request.keyText;
    exchange.interfaceIndex = record.interfaceIndex;
    exchange.keySlot = record.keySlot;
    exchange.requested = now;
    // The push it replaces went out too: whoever keeps pushes hears of it.
    if (auto old = byDevice_.find(key); old != byDevice_.end() && (old->second.outcome == PushOutcome::Pending ||
                                                                   old->second.outcome == PushOutcome::Acknowledged)) {
      old->second.replaced = true;
      if (listener_) listener_(old->second);
    }
    // For a device already in the map, insert_or_assign overwrites its exchange and fresh is
    // false, so the device keeps its first place in runOrder_.
    auto [at, fresh] = byDevice_.insert_or_assign(key, std::move(exchange));
    if (fresh) runOrder_.push_back(key);
    ids.push_back(at->second.id);
    // The request goes through the record's interface and key slot; with interface 0 the sender
    // sends a copy through each of its interfaces.
    sender_.SendDatagram(KindMessage(MessageKind::UpdateRequest, record.mac),
                         {at->second.interfaceIndex, at->second.keySlot});
  }
  return ids;
}

PushExchange* PushEngine::Find(std::string_view datagramMac) {
  auto at = byDevice_.find(MacKey(datagramMac));
  return at == byDevice_.end() ? nullptr : &at->second;
}

const PushExchange* PushEngine::Latest(std::string_view macKey) const {
  auto at = byDevice_.find(macKey);
  return at == byDevice_.end() ? nullptr : &at->second;
}

bool PushEngine::AwaitsAck(std::string_view macKey) const {
  const PushExchange* e = Latest(macKey);
  return e != nullptr && e->AwaitsAck();
}

bool PushEngine::Verifying(std::string_view macKey) const {
  const PushExchange* e = Latest(macKey);
  return e != nullptr && e->outcome == PushOutcome::Acknowledged && e->verifyProbed.has_value();
}

PushVerdict PushEngine::HandleChallenge(std::string_view datagram, const Arrival& arrival) {
  const auto parts = SplitChallenge(datagram);
  if (!parts) return PushVerdict::TooShort;
  // The MAC text ends at the first zero byte, if there is one.
  const std::string_view mac = UpToZero(parts->rest);
  PushExchange* e = Find(mac);
  // Only a Pending exchange takes a challenge; an acknowledged or timed-out one reports
  // NotRequested.
  if (e == nullptr || e->outcome != PushOutcome::Pending) return PushVerdict::NotRequested;
  // Checks that do not use the request up: a forgery from elsewhere must not
  // keep the device's own challenge from being answered.
  if (arrival.sourcePort != devicePort_) return PushVerdict::WrongPort;
  if (arrival.keySlot != e->keySlot) return PushVerdict::WrongSocket;
  // An interface index of 0 on either side means it is not known, and then the interfaces are not
  // compared.
  if (e->interfaceIndex != 0 && arrival.interfaceIndex != 0 && arrival.interfaceIndex != e->interfaceIndex)
    return PushVerdict::WrongInterface;
  if (e->challenged) return PushVerdict::AlreadyAnswered;
  // A challenge later than challengeWindow after the request is refused and leaves the exchange
  // Pending, until Advance decides NoChallenge at ackWait.
  if (now_() - e->requested > timing_.challengeWindow) return PushVerdict::TooLate;
  // Marked before the answer is sent, so a repeated challenge is refused as AlreadyAnswered.
  e->challenged = now_();
  // The answer goes out the way the request went, not necessarily through the interface the
  // challenge arrived on.
  sender_.SendDatagram(ChallengeResponse(e->keyText, parts->bytes, mac, e->sent), {e->interfaceIndex, e->keySlot});
  return PushVerdict::Accepted;
}

PushVerdict PushEngine::HandleAck(std::string_view datagram, const Arrival& arrival, std::string* mac) {
  // At least the kind byte and one byte of MAC.
  if (datagram.size() < 2) return PushVerdict::TooShort;
  // The MAC is read from at most 17 bytes after the kind byte and cut at a zero byte; substr
  // clamps a shorter datagram.
  PushExchange* e = Find(UpToZero(datagram.substr(1, 17)));
  // No outcome or interface check is made here, so an acknowledgement after Advance has decided
  // NoAnswer still finds its exchange.
  if (e == nullptr) return PushVerdict::NotRequested;
  if (arrival.sourcePort != devicePort_) return PushVerdict::WrongPort;
  if (arrival.keySlot != e->keySlot) return PushVerdict::WrongSocket;
  if (!e->challenged) return PushVerdict::NotChallenged;
  if (e->acknowledged) return PushVerdict::AlreadyAcknowledged;
  const TimePoint now = now_();
  e->acknowledged = now;
  if (mac) *mac = e->mac;
  // A late acknowledgement still counts: the device took the settings.
  Decide(*e, PushOutcome::Acknowledged);
  // Each acknowledgement moves the shared probe time to verifyDelay after itself, so the probes
  // wait for the last acknowledgement of a burst.
  if (timing_.verify) verifyAt_ = now + timing_.verifyDelay;
  return PushVerdict::Accepted;
}

void PushEngine::HandleReply(const CAPinfo& record) {
  auto at = byDevice_.find(MacKey(record.mac));
  // A reply from a device with no exchange in the map is ignored.
  if (at == byDevice_.end()) return;
  PushExchange& e = at->second;
  // Only a reply to our own verification probe: one from before it may
  // predate the device applying the settings.
  if (e.outcome != PushOutcome::Acknowledged || !e.verifyProbed) return;
  // An empty list of differing fields makes the exchange Verified.
  e.differing = DifferingFields(e.sent, record.reported, record.format);
  Decide(e, e.differing.empty() ? PushOutcome::Verified : PushOutcome::NotVerified);
}

// Every decided outcome passes through here, so the listener hears each one.
void PushEngine::Decide(PushExchange& e, PushOutcome outcome) {
  e.outcome = outcome;
  if (listener_) listener_(e);
}

void PushEngine::SendVerificationProbes(TimePoint now) {
  // One probe per way out: devices behind one interface and one password
  // answer the same probe.
  std::set<std::tuple<unsigned, unsigned, std::string>> routes;
  // verifyProbed is set only at the first probe and repeats keep it, so verifyWait counts from
  // that first probe.
  for (auto& [key, e] : byDevice_) {
    if (e.outcome != PushOutcome::Acknowledged) continue;
    if (!e.verifyProbed) e.verifyProbed = now;
    // The set removes duplicates. For example, three acknowledged devices on interface 2 with slot
    // 0 and one password get a single probe.
    routes.emplace(e.interfaceIndex, e.keySlot, e.keyText);
  }
  for (const auto& [interfaceIndex, keySlot, keyText] : routes)
    sender_.SendDatagram(BuildProbe(keyText), {interfaceIndex, keySlot});
}

void PushEngine::Advance() {
  const TimePoint now = now_();
  for (const std::string& key : runOrder_) {
    auto at = byDevice_.find(key);
    if (at == byDevice_.end()) continue;
    PushExchange& e = at->second;
    // For example, a device that was challenged but did not acknowledge within ackWait ends as
    // NoAnswer.
    if (e.outcome == PushOutcome::Pending && now - e.requested >= timing_.ackWait)
      Decide(e, e.challenged ? PushOutcome::NoAnswer : PushOutcome::NoChallenge);
    // An exchange still Acknowledged verifyWait after its first probe had no usable reply, and it
    // is decided NotVerified with no differing fields.
    if (e.outcome == PushOutcome::Acknowledged && e.verifyProbed && now - *e.verifyProbed >= timing_.verifyWait) {
      e.differing.clear();
      Decide(e, PushOutcome::NotVerified);
    }
  }
  // Probes go out only once the time that HandleAck set in verifyAt_ is reached.
  if (!timing_.verify || !verifyAt_ || now < *verifyAt_) return;
  const bool waiting = std::any_of(byDevice_.begin(), byDevice_.end(),
                                   [](const auto& entry) { return entry.second.outcome == PushOutcome::Acknowledged; });
  // With nothing left Acknowledged, the probe timer stops until the next acknowledgement.
  if (!waiting) {
    verifyAt_.reset();
    return;
  }
  SendVerificationProbes(now);
  // Probes repeat every verifyRepeat while any exchange is still Acknowledged.
  verifyAt_ = now + timing_.verifyRepeat;
}

// The earliest time at which Advance has something to do, or none when nothing waits.
std::optional<TimePoint> PushEngine::NextDeadline() const {
  std::optional<TimePoint> next;
  auto consider = [&next](TimePoint t) {
    if (!next || t < *next) next = t;
  };
  for (const auto& [key, e] : byDevice_) {
    if (e.outcome == PushOutcome::Pending) consider(e.requested + timing_.ackWait);
    if (e.outcome == PushOutcome::Acknowledged && e.verifyProbed) consider(*e.verifyProbed + timing_.verifyWait);
  }
  if (verifyAt_) consider(*verifyAt_);
  return next;
}

// Devices are listed in run order, and a key whose exchange was forgotten is skipped.
std::vector<const PushExchange*> PushEngine::Run() const {
  std::vector<const PushExchange*> run;
  run.reserve(runOrder_.size());
  for (const std::string& key : runOrder_) {
    if (auto at = byDevice_.find(key); at != byDevice_.end()) run.push_back(&at->second);
  }
  return run;
}

// With verification on, Acknowledged still waits for Verified or NotVerified; with it off,
// Acknowledged is final.
bool PushEngine::Settled(const PushExchange& e) const {
  if (e.outcome == PushOutcome::Pending) return false;
  return !(e.outcome == PushOutcome::Acknowledged && timing_.verify);
}

// An empty map counts as idle.
bool PushEngine::Idle() const {
  return std::all_of(byDevice_.begin(), byDevice_.end(), [this](const auto& entry) { return Settled(entry.second); });
}

// Settled exchanges are removed first, and then their keys are removed from runOrder_, so the
// unsettled ones keep their order.
void PushEngine::ForgetSettled() {
  std::erase_if(byDevice_, [this](const auto& entry) { return Settled(entry.second); });
  std::erase_if(runOrder_, [this](const std::string& key) { return !byDevice_.contains(key); });
}

}  // namespace tervane
