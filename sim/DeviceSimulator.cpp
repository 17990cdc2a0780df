/*
 * Plays a set of devices answering the datagrams they hear; Handle sorts each datagram into a
 * probe, an update request, a challenge response or a MAC notice, and returns what to send back.
 * The constructor indexes devices by MAC, groups them by the key text built from their password,
 * and collects the distinct MAC lengths. An update request gets a random challenge, stored per MAC
 * in pending_. A response must find its device by MAC prefix and match one stored challenge before
 * the settings are applied and an acknowledgement is queued. Each step is written to the log, if
 * one was given.
 */
#include "DeviceSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "BlowfishCipher.h"
#include "DeviceProtocol.h"

namespace tervane::sim {
namespace {

// At most this many unanswered challenges are kept per MAC; the oldest is dropped first.
constexpr std::size_t kPendingPerDevice = 4;

// Two lowercase hex digits per byte, high nibble first; for example, byte 0x3A becomes "3a".
std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Splits "a$b$...$" into its '$'-terminated fields.
std::vector<std::string> SplitSettings(std::string_view text) {
  // "a$b$" gives {"a","b"} and "$$" gives two empty fields. "a$b" or "a" gives nothing at all, and
  // so does empty text.
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$') {
      fields.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start != text.size()) fields.clear();  // a field without its '$'
  return fields;
}

// A channel as the device stores it: 1 to 11, anything else is automatic (0).
std::string DeviceChannel(const std::string& text) {
  // atoi yields 0 for text that is not a number, so "x" and "12" both become "0", while "05"
  // becomes "5".
  int n = std::atoi(text.c_str());
  return n >= 1 && n <= 11 ? std::to_string(n) : "0";
}

}  // namespace

DeviceSimulator::DeviceSimulator(std::vector<SimDevice> devices, std::uint32_t seed, Log log)
    : devices_(std::move(devices)), rng_(seed), log_(std::move(log)) {
  const auto start = std::chrono::steady_clock::now();
  // Measured from the steady clock at construction, unless SetClock replaces it.
  elapsed_ = [start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    // try_emplace keeps the first device when two share a MAC. byKey_ gathers the indices of
    // devices whose passwords give the same key text.
    byMac_.try_emplace(devices_[i].mac, i);
    byKey_[BuildKeyText(devices_[i].password)].push_back(i);
    if (std::find(macLengths_.begin(), macLengths_.end(), devices_[i].mac.size()) == macLengths_.end())
      macLengths_.push_back(devices_[i].mac.size());
  }
}

std::vector<Outgoing> DeviceSimulator::Handle(std::string_view datagram, std::uint16_t fromPort) {
  std::vector<Outgoing> out;
  // Only a datagram exactly the probe's size is tried as a probe. If no key recognizes it, it
  // falls through to the kind checks; datagrams of any other kind get no answer.
  if (datagram.size() == kProbePlainText.size() && HandleProbe(datagram, fromPort, out)) return out;
  if (IsKind(datagram, MessageKind::UpdateRequest)) {
    HandleRequest(datagram.substr(1), fromPort, out);
  } else if (IsKind(datagram, MessageKind::ChallengeResponse)) {
    HandleResponse(datagram, fromPort, out);
  } else if (IsKind(datagram, MessageKind::MacNotice)) {
    Write("notice " + std::string(datagram.substr(1)));
  }
  return out;
}

bool DeviceSimulator::Answering(const SimDevice& d) const {
  // fromMs 0 with a negative untilMs means always on, and the clock is not read. Otherwise from is
  // inclusive and until exclusive: with from 2000 and until 5000, the device answers from 2000 to
  // 4999 ms.
  if (d.fromMs == 0 && d.untilMs < 0) return true;
  const long long now = elapsed_();
  return now >= d.fromMs && (d.untilMs < 0 || now < d.untilMs);
}

bool DeviceSimulator::HandleProbe(std::string_view datagram, std::uint16_t fromPort, std::vector<Outgoing>& out) {
  bool isProbe = false;
  std::size_t answered = 0;
  for (const auto& [keyText, members] : byKey_) {
    if (!IsProbe(keyText, datagram)) continue;
    isProbe = true;
    for (std::size_t i : members) {
      const SimDevice& d = devices_[i];
      if (!Answering(d)) continue;
      // The delay is uniform over 0..spreadMs_ inclusive; for example, a spread of 300 takes rng %
      // 301.
      int delay = spreadMs_ > 0 ? static_cast<int>(rng_() % static_cast<unsigned>(spreadMs_ + 1)) : 0;
      out.push_back({d.ReplyText(), fromPort, delay});
      Write("reply " + d.mac + " " + std::string(FormatName(d.format)));
      ++answered;
    }
  }
  if (isProbe) Write("probe from port " + std::to_string(fromPort) + " answered " + std::to_string(answered));
  // Returns true once any key recognized the datagram, even if no device answered, so Handle tries
  // nothing else.
  return isProbe;
}

void DeviceSimulator::HandleRequest(std::string_view mac, std::uint16_t fromPort, std::vector<Outgoing>& out) {
  Write("request " + std::string(mac));
  auto it = byMac_.find(std::string(mac));
  // The request is logged even when the device is unknown, locked or switched off, but none of
  // these gets a challenge.
  if (it == byMac_.end() || devices_[it->second].locked || !Answering(devices_[it->second])) return;
  std::string q(kChallengeSize, '\0');
  for (char& c : q) c = static_cast<char>(rng_() & 0xFF);
  auto& pending = pending_[it->first];
  pending.push_back(q);
  if (pending.size() > kPendingPerDevice) pending.pop_front();
  // The challenge message is the random bytes followed by the MAC as stored in byMac_.
  out.push_back({KindMessage(MessageKind::Challenge, q + it->first), fromPort, 0});
  Write("challenge " + it->first + " " + Hex(q));
}

SimDevice* DeviceSimulator::FindPrefixOf(std::string_view text) {
  // The MAC lengths are tried in first-seen order, and the first length whose leading bytes name a
  // known MAC wins. The pointer is into devices_.
  for (std::size_t len : macLengths_) {
    if (len > text.size()) continue;
    auto it = byMac_.find(std::string(text.substr(0, len)));
    if (it != byMac_.end()) return &devices_[it->second];
  }
  return nullptr;
}

void DeviceSimulator::HandleResponse(std::string_view datagram, std::uint16_t fromPort, std::vector<Outgoing>& out) {
  auto response = SplitChallenge(datagram);
  if (!response) {
    Write("response bad short");
    return;
  }
  std::string_view answer = response->bytes;
  SimDevice* d = FindPrefixOf(response->rest);
  if (d == nullptr) {
    Write("response bad unknown-device");
    return;
  }
  if (!Answering(*d)) return;  // switched off: hears nothing
  // An ignored response leaves its challenge pending, and ignores counts down by one for each
  // response.
  if (!d->acks || d->ignores > 0) {
    if (d->ignores > 0) --d->ignores;
    Write("response ignored " + d->mac);
    return;
  }
  auto& pending = pending_[d->mac];
  const std::string keyText = BuildKeyText(d->password);
  auto match = std::find_if(pending.begin(), pending.end(),
                            [&](const std::string& q) { return AnswerChallenge(keyText, q) == answer; });
  if (match == pending.end()) {
    Write("response bad " + d->mac);
    return;
  }
  // The challenge is used up before the settings are checked, so a response whose settings are bad
  // still consumes it.
  pending.erase(match);

  // The settings start right after the MAC at the front of rest; fields 0 to 6 are read below.
  std::vector<std::string> f = SplitSettings(response->rest.substr(d->mac.size()));
  if (f.size() != kSettingsFieldCount) {
    Write("response bad settings " + d->mac);
    return;
  }
  Write("response ok " + d->mac);
  if (!d->applies) {
    // Confirms all the same, as a device whose update silently fails.
    Write("settings ignored " + d->mac);
    out.push_back({KindMessage(MessageKind::UpdateAck, d->mac), fromPort, static_cast<int>(d->ackDelayMs)});
    Write("ack " + d->mac);
    return;
  }
  d->ip = f[0];
  d->mask = f[1];
  d->gateway = f[2];
  d->name = f[3];
  // An empty channel or DHCP field is not given (a device whose replies never
  // carried them is sent them empty): the device keeps its own, and the log
  // shows the field as it came.
  if (!f[4].empty()) d->channel = DeviceChannel(f[4]);
  // A DHCP field other than "0" or "1" leaves the device's value unchanged.
  if (f[5] == "0" || f[5] == "1") d->dhcp = f[5];
  Write("settings " + d->mac + " ip=" + d->ip + " mask=" + d->mask + " gateway=" + d->gateway + " name=" + d->name +
        " channel=" + (f[4].empty() ? std::string() : d->channel) +
        " dhcp=" + (f[5].empty() ? std::string() : d->dhcp) + " reboot=" + f[6]);
  // The acknowledgement carries the MAC and waits the device's own ackDelayMs.
  out.push_back({KindMessage(MessageKind::UpdateAck, d->mac), fromPort, static_cast<int>(d->ackDelayMs)});
  Write("ack " + d->mac);
}

}  // namespace tervane::sim
