#include "CliSession.h"

#include <poll.h>

#include <cstring>

namespace tervane::cli {

using Clock = std::chrono::steady_clock;

CliSession::CliSession(std::string keyText, std::uint16_t devicePort)
    : CliSession(std::move(keyText), Options{}, devicePort) {}

CliSession::CliSession(std::string keyText, Options options, std::uint16_t devicePort)
    : keyText_(std::move(keyText)), options_(std::move(options)), link_(devicePort), protocol_(link_, this) {
  link_.sender().Choose(options_.interfaces);
}

bool CliSession::Open(std::string& error) {
  if (!link_.Open(options_.sourcePort, options_.receiveBuffer)) {
    error = std::string("cannot open a UDP socket") +
            (options_.sourcePort ? " on port " + std::to_string(options_.sourcePort) : std::string()) + ": " +
            std::strerror(link_.socket().lastError());
    return false;
  }
  return true;
}

void CliSession::ShowNewDevices() {
  if (CAPinfo* r = protocol_.TakeRecordToShow(static_cast<int>(rows_.size()))) rows_.push_back(r);
}

void CliSession::MarkUpdated(int row) { acknowledged_.insert(row); }

void CliSession::Probe() {
  const int before = link_.sender().sentCount();
  protocol_.SendProbe();
  probesSent_ += link_.sender().sentCount() - before;
  lastProbe_ = Clock::now();
}

void CliSession::Pump(Clock::time_point until, const std::function<bool()>& done) {
  // A challenge for the device being pushed to tells that it heard the request.
  auto watchChallenge = [this](std::string_view d) {
    if (challengeFor_.empty() || !IsKind(d, MessageKind::Challenge)) return;
    if (auto challenge = SplitChallenge(d); challenge && challenge->rest.starts_with(challengeFor_))
      challengeSeen_ = true;
  };
  auto lastReceive = Clock::now();
  while (!(done && done())) {
    const auto now = Clock::now();
    const auto left = std::chrono::duration_cast<Duration>(until - now).count();
    if (left <= 0) return;
    long long timeout = std::min<long long>(left, 1000);
    if (rounds_.active()) {
      // Judge the latest probe's round once its back-off has passed and the
      // replies have stopped coming.
      const auto judgeAt = std::max(lastProbe_ + Duration(rounds_.BackoffMs()),
                                    lastReceive + Duration(ProbeRounds::kQuietMs));
      if (now >= judgeAt) {
        const std::uint32_t drops = link_.socket().dropCount();
        const std::size_t devices = protocol_.seenThisCycle();
        if (rounds_.ProbeAgain(drops, devices)) {
          rounds_.Reprobed(drops, devices);
          Probe();
        } else {
          rounds_.Stop();
        }
        continue;
      }
      timeout = std::min<long long>(timeout, std::chrono::duration_cast<Duration>(judgeAt - now).count() + 1);
    }
    pollfd p{link_.socket().fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout)) <= 0) continue;
    lastReceive = Clock::now();
    link_.Drain(protocol_, watchChallenge);
  }
}

void CliSession::Discover(Duration wait, const std::function<bool()>& done) {
  link_.sender().UpdateInterfaces();
  protocol_.ClearRoundFlags();
  rows_.clear();
  probesSent_ = 0;
  Probe();
  rounds_.Start(link_.socket().dropCount(), protocol_.seenThisCycle(), options_.retries);
  Pump(Clock::now() + wait, done);
  rounds_.Stop();
}

CliSession::PushResult CliSession::Push(CAPinfo& record, Duration wait) {
  if (record.row < 0 || record.row >= GridRowCount() || rows_[static_cast<std::size_t>(record.row)] != &record)
    return PushResult::NotSent;
  record.modified = 1;
  selected_ = {record.row};
  challengeFor_ = record.mac;
  challengeSeen_ = false;
  acknowledged_.clear();
  const std::size_t before = messages_.size();
  protocol_.UpdateSelected();
  if (messages_.size() != before) return PushResult::NotSent;
  const int row = record.row;
  Pump(Clock::now() + wait, [&] { return acknowledged_.count(row) != 0; });
  if (acknowledged_.count(row)) return PushResult::Acknowledged;
  return challengeSeen_ ? PushResult::NoAcknowledgement : PushResult::NoChallenge;
}

}  // namespace tervane::cli
