#include "DiscoveryRounds.h"

#include <algorithm>

namespace tervane {

void DiscoveryRounds::Start(TimePoint now, int extra) {
  started_ = true;
  probing_ = true;
  probes_ = 1;
  dropReprobes_ = 0;
  extraLeft_ = std::max(extra, 0);
  lastWasExtra_ = false;
  // Before the probe: drops in the burst's first milliseconds belong to this round.
  dropsAtProbe_ = link_.dropCount();
  devicesAtProbe_ = link_.devices();
  lastProbe_ = now;
  lastReceive_ = now;
  link_.probe();
}

DiscoveryRounds::Milliseconds DiscoveryRounds::Backoff() const {
  if (lastWasExtra_) return kFirstBackoff;
  return kFirstBackoff * (1 << std::min(dropReprobes_, 4));
}

std::optional<DiscoveryRounds::TimePoint> DiscoveryRounds::Poll(TimePoint now) {
  if (!started_) return std::nullopt;
  if (probing_) {
    // Judged once its back-off has passed and the replies have stopped coming.
    const TimePoint judgeAt = std::max(lastProbe_ + Backoff(), lastReceive_ + kQuiet);
    if (now < judgeAt) return judgeAt;
    const std::uint32_t drops = link_.dropCount();
    const std::size_t devices = link_.devices();
    const bool dropped = drops != dropsAtProbe_;
    // The first round always counts as bringing devices; a later one must.
    const bool broughtNew = probes_ == 1 || devices > devicesAtProbe_;
    bool again = false;
    if (dropped && broughtNew && dropReprobes_ < kMaxDropReprobes) {
      ++dropReprobes_;
      lastWasExtra_ = false;
      again = true;
    } else if (extraLeft_ > 0) {
      --extraLeft_;
      lastWasExtra_ = true;
      again = true;
    } else {
      probing_ = false;
    }
    if (again) {
      ++probes_;
      // The baseline of the new round: the count read before its probe goes out.
      dropsAtProbe_ = drops;
      devicesAtProbe_ = devices;
      lastProbe_ = now;
      link_.probe();
      return now + Backoff();
    }
  }
  // Held open, the round stays so until released; else it closes on its own.
  if (!holdOpen_ && Open(now)) return ClosesAt();
  return std::nullopt;
}

DiscoveryRounds::TimePoint DiscoveryRounds::ClosesAt() const {
  return std::max(lastProbe_ + kOpenAfterProbe, std::min(lastReceive_ + kOpenAfterReply, lastProbe_ + kMaxOpen));
}

bool DiscoveryRounds::Open(TimePoint now) const {
  if (holdOpen_) return true;
  if (!started_) return false;
  return probing_ || now < ClosesAt();
}

void DiscoveryRounds::Stop() {
  started_ = false;
  probing_ = false;
}

}  // namespace tervane
