/*
 * Runs the device protocol in a blocking command-line loop. The constructors wire the socket link,
 * the protocol and the discovery rounds together, and Open creates one socket per key slot.
 * Discover resets the per-discovery state and runs Pump until the wait ends or a callback says
 * done. While it runs, the protocol reports each new device through ShowNewDevices, which fills
 * rows_. PushAll sends only records that are in rows_, then pumps until the push engine is idle or
 * a deadline passes, and reads each device's latest exchange. Pump is the only place that polls
 * sockets, advances rounds and drives the engine's deadlines.
 */
#include "CliSession.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "BlowfishCipher.h"
#include "MacText.h"

namespace tervane::cli {

using Clock = std::chrono::steady_clock;

CliSession::CliSession(std::string keyText, std::uint16_t devicePort)
    : CliSession(std::move(keyText), Options{}, devicePort) {}

CliSession::CliSession(std::string keyText, Options options, std::uint16_t devicePort)
    : CliSession(std::vector<std::string>{std::move(keyText)}, std::move(options), devicePort) {}

// With no key texts, one built from an empty password is used, so keyTexts_ is never empty and
// KeyText() can read front(). The rounds get three callbacks: the link's drop count, whether
// replies came this cycle, and Probe.
CliSession::CliSession(std::vector<std::string> keyTexts, Options options, std::uint16_t devicePort)
    : keyTexts_(keyTexts.empty() ? std::vector<std::string>{BuildKeyText("")} : std::move(keyTexts)),
      options_(std::move(options)),
      link_(devicePort),
      protocol_(link_, this, devicePort),
      rounds_(
          {[this] { return link_.dropCount(); }, [this] { return protocol_.seenThisCycle(); }, [this] { Probe(); }}) {
  link_.sender().Choose(options_.interfaces);
  protocol_.SetKeyTexts(keyTexts_);
  // Closed until Discover opens it; replies outside a discovery are not taken as rounds.
  protocol_.SetRoundOpen(false);
}

bool CliSession::Open(std::string& error) {
  // One socket per key slot. The error names the port only when the link reports a nonzero failed
  // port, e.g. "cannot open a UDP socket on port 5000: ...".
  if (!link_.Open(options_.sourcePort, options_.receiveBuffer, static_cast<unsigned>(protocol_.KeySlotCount()))) {
    const std::uint16_t port = link_.failedPort();
    error = std::string("cannot open a UDP socket") + (port ? " on port " + std::to_string(port) : std::string()) +
            ": " + std::strerror(link_.lastError());
    return false;
  }
  return true;
}

void CliSession::ShowNewDevices() {
  // The record's row is the index it will hold in rows_, which PushAll checks later. A call adds
  // at most one record.
  if (CAPinfo* r = protocol_.TakeRecordToShow(static_cast<int>(rows_.size()))) rows_.push_back(r);
}

void CliSession::Probe() {
  const int before = link_.sender().sentCount();
  protocol_.SendProbe();
  // Counts the sender's datagrams rather than calls, so a probe through three interfaces adds 3.
  probesSent_ += link_.sender().sentCount() - before;
}

void CliSession::Pump(Clock::time_point until, const std::function<bool()>& done) {
  std::vector<pollfd> polled;
  for (unsigned slot = 0; slot < link_.socketCount(); ++slot) polled.push_back({link_.socket(slot).fd(), POLLIN, 0});
  // done is checked here and again after Advance, because advancing the engine can finish it.
  // Without the second check the loop could block in poll for up to a second.
  while (!(done && done())) {
    auto now = Clock::now();
    if (now >= until) return;
    // Sleeps at most one second, and less when a discovery round or an engine deadline comes
    // first.
    Clock::time_point wake = std::min(until, now + std::chrono::seconds(1));
    if (discovering_) {
      if (const auto next = rounds_.Poll(now)) wake = std::min(wake, *next);
    }
    protocol_.SetRoundOpen(discovering_ && rounds_.Open(now));
    protocol_.engine().Advance();
    if (const auto deadline = protocol_.engine().NextDeadline()) wake = std::min(wake, *deadline);
    if (done && done()) return;
    now = Clock::now();
    const auto timeout = std::chrono::duration_cast<Duration>(wake - now).count();
    // duration_cast rounds down, and the +1 ms keeps poll from waking just before a deadline and
    // spinning. A timeout or a poll error loops back and re-checks the clock.
    if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(timeout, 0) + 1)) <= 0) continue;
    rounds_.Received(Clock::now());
    link_.Drain(protocol_);
  }
}

void CliSession::Discover(Duration wait, const std::function<bool()>& done) {
  // Stretches a wait too short for the requested retries. The notice prints the needed seconds cut
  // to four characters, e.g. 1500 ms gives "1.50".
  if (const Duration needed = DiscoveryRounds::TimeForExtraProbes(options_.retries);
      options_.retries > 0 && wait < needed) {
    if (options_.notice)
      options_.notice("waiting " + std::to_string(needed.count() / 1000.0).substr(0, 4) + " s, long enough for " +
                      std::to_string(options_.retries + 1) + " probes");
    wait = needed;
  }
  link_.sender().UpdateInterfaces();
  protocol_.ClearRoundFlags();
  // Clearing rows_ makes Devices() list only this discovery's answers. FindDiscovered additionally
  // checks the record's shown flag.
  rows_.clear();
  probesSent_ = 0;
  const auto start = Clock::now();
  discovering_ = true;
  protocol_.SetRoundOpen(true);
  rounds_.Start(start, options_.retries);
  Pump(start + wait, done);
  discovering_ = false;
  rounds_.Stop();
  protocol_.SetRoundOpen(false);
}

CAPinfo* CliSession::FindDiscovered(const std::string& mac) {
  CAPinfo* r = protocol_.apList.FindByMac(mac);
  return r != nullptr && r->shown ? r : nullptr;
}

std::vector<PushExchange> CliSession::PushAll(const std::vector<CAPinfo*>& records, Duration wait, bool verify) {
  std::vector<PushExchange> results(records.size());
  std::vector<CAPinfo*> discovered;
  // A record is sent only when rows_ holds it at its own row index, i.e. it answered the last
  // Discover. Any other record, including nullptr, keeps a default exchange.
  for (CAPinfo* r : records) {
    if (r != nullptr && r->shown && r->row >= 0 && static_cast<std::size_t>(r->row) < rows_.size() &&
        rows_[static_cast<std::size_t>(r->row)] == r)
      discovered.push_back(r);
  }
  PushTiming timing;
  timing.ackWait = wait;
  timing.verify = verify;
  // A device that applied the settings before it confirmed them answers
  // the verification probe at once; one that restarts, later.
  timing.verifyDelay = std::min(wait, Duration(250));
  timing.verifyWait = wait;
  timing.verifyRepeat = Duration(1000);
  protocol_.engine().SetTiming(timing);
  const DeviceProtocol::UpdateResult pushed = protocol_.Push(discovered);
  PushEngine& engine = protocol_.engine();
  if (!pushed.sent.empty()) {
    // Example: wait 2000 ms pumps at most 4000 + 250 + 100 = 4350 ms, covering the acknowledgement
    // and verification waits, or less when the engine goes idle first.
    Pump(Clock::now() + 2 * wait + timing.verifyDelay + Duration(100), [&] { return engine.Idle(); });
    // A last Advance settles any deadline that passed while Pump was leaving the loop.
    engine.Advance();
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    CAPinfo* r = records[i];
    if (r == nullptr || std::find(pushed.sent.begin(), pushed.sent.end(), r) == pushed.sent.end()) continue;
    // Looks up the latest exchange by the MAC's key. A record sent but with no exchange keeps the
    // default.
    if (const PushExchange* e = engine.Latest(MacKey(r->mac))) results[i] = *e;
  }
  return results;
}

}  // namespace tervane::cli
