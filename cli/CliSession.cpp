#include "CliSession.h"

#include <poll.h>

#include <cctype>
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
    if ((challengeFor_.empty() && !challengeWatch_) || !IsKind(d, MessageKind::Challenge)) return;
    auto challenge = SplitChallenge(d);
    if (challenge && challengeWatch_) challengeWatch_(*challenge);
    if (challenge && challenge->rest.starts_with(challengeFor_)) challengeSeen_ = true;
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

CAPinfo* CliSession::FindDiscovered(const std::string& mac) {
  CAPinfo* exact = Find(mac);
  if (exact != nullptr && exact->shown) return exact;
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string key = upper(mac);
  for (CAPinfo* r : rows_) {
    if (upper(r->mac) == key) return r;
  }
  return nullptr;
}

std::vector<CliSession::PushResult> CliSession::PushAll(const std::vector<CAPinfo*>& records, Duration wait) {
  std::vector<PushResult> results(records.size(), PushResult::NotSent);
  selected_.clear();
  acknowledged_.clear();
  std::set<std::string> pending;  // macs of the devices pushed to
  for (CAPinfo* r : records) {
    if (r == nullptr || r->row < 0 || r->row >= GridRowCount() || rows_[static_cast<std::size_t>(r->row)] != r)
      continue;
    r->modified = 1;
    selected_.insert(r->row);
    pending.insert(r->mac);
  }
  if (selected_.empty()) return results;
  std::set<std::string> challenged;
  challengeWatch_ = [&](const ChallengeParts& c) {
    const std::string_view mac = c.rest.substr(0, c.rest.find('\0'));
    if (pending.count(std::string(mac))) challenged.insert(std::string(mac));
  };
  protocol_.UpdateSelected();
  Pump(Clock::now() + wait, [&] { return acknowledged_.size() >= selected_.size(); });
  challengeWatch_ = nullptr;
  for (std::size_t i = 0; i < records.size(); ++i) {
    CAPinfo* r = records[i];
    if (r == nullptr || !selected_.count(r->row) || rows_[static_cast<std::size_t>(r->row)] != r) continue;
    if (acknowledged_.count(r->row)) {
      results[i] = PushResult::Acknowledged;
    } else {
      results[i] = challenged.count(r->mac) ? PushResult::NoAcknowledgement : PushResult::NoChallenge;
    }
  }
  selected_.clear();
  return results;
}

}  // namespace tervane::cli
