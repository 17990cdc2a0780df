#include "CliSession.h"

#include <poll.h>

#include <cstring>

namespace tervane::cli {

using Clock = std::chrono::steady_clock;

CliSession::CliSession(std::string keyText, std::uint16_t devicePort)
    : keyText_(std::move(keyText)), link_(devicePort), protocol_(link_, this) {}

bool CliSession::Open(std::string& error) {
  if (!link_.Open()) {
    error = std::string("cannot open a UDP socket: ") + std::strerror(link_.socket().lastError());
    return false;
  }
  return true;
}

void CliSession::ShowNewDevices() {
  if (CAPinfo* r = protocol_.TakeRecordToShow(static_cast<int>(rows_.size()))) rows_.push_back(r);
}

void CliSession::MarkUpdated(int row) { acknowledged_.insert(row); }

void CliSession::Pump(Clock::time_point until, const std::function<bool()>& done) {
  // A challenge for the device being pushed to tells that it heard the request.
  auto watchChallenge = [this](std::string_view d) {
    if (challengeFor_.empty() || !IsKind(d, MessageKind::Challenge)) return;
    if (auto challenge = SplitChallenge(d); challenge && challenge->rest.starts_with(challengeFor_))
      challengeSeen_ = true;
  };
  while (!(done && done())) {
    const auto left = std::chrono::duration_cast<Duration>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{link_.socket().fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
    link_.Drain(protocol_, watchChallenge);
  }
}

void CliSession::Discover(Duration wait, const std::function<bool()>& done) {
  protocol_.ClearRoundFlags();
  rows_.clear();
  protocol_.SendProbe();
  Pump(Clock::now() + wait, done);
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
