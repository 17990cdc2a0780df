#pragma once
// The rounds of one discovery, for the window and the command line alike:
// when a probe goes out again, and how long replies are taken at all.
//
// A probe that lost replies to a full receive queue goes out again, after a
// back-off, as long as rounds keep bringing new devices; `extra` more probes
// go out on request, for lossy links. A round is judged against the kernel's
// drop count as it stood just before its probe was sent, so drops in the
// first milliseconds of the burst are seen. Replies are taken from the first
// probe until the segment has been quiet for a while after the last one; a
// reply outside that time is nobody's answer to us.
//
// No clock and no socket: the driver passes the time and gives the object
// what it needs of the socket and the protocol, which it calls in the order
// that matters (the drop count is always read before the probe is sent).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tervane {

class DiscoveryRounds {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Milliseconds = std::chrono::milliseconds;

  struct Link {
    std::function<std::uint32_t()> dropCount;  // replies the kernel dropped so far
    std::function<std::size_t()> devices;      // devices heard this cycle
    std::function<void()> probe;               // sends the probe
  };
  explicit DiscoveryRounds(Link link) : link_(std::move(link)) {}

  // Probes after a round that dropped replies, at most.
  static constexpr int kMaxDropReprobes = 4;
  // The wait before judging the first round; it doubles for every later
  // round that dropped. Probes asked for with `extra` keep this spacing.
  static constexpr Milliseconds kFirstBackoff{250};
  // A round is judged only after the socket was quiet this long, so that a
  // burst still arriving is not probed into.
  static constexpr Milliseconds kQuiet{100};
  // Replies are taken until the last probe is this old and the segment has
  // been quiet this long, and never once the last probe is kMaxOpen old
  // (a host that never stops sending keeps nothing open).
  static constexpr Milliseconds kOpenAfterProbe{5000};
  static constexpr Milliseconds kOpenAfterReply{2000};
  static constexpr Milliseconds kMaxOpen{30000};

  // Reads the drop count, then sends the first probe.
  void Start(TimePoint now, int extra);
  // A datagram arrived. One that arrives after the round closed does not
  // open it again.
  void Received(TimePoint now) {
    if (Open(now)) lastReceive_ = now;
  }

  // Judges the latest round when its time has come, and probes again (the
  // drop count read first) when it must. Returns when to call again;
  // nothing once the discovery is over (or held open).
  std::optional<TimePoint> Poll(TimePoint now);

  // Keeps replies coming in whatever the time (a watch that probes every
  // few seconds), or lets the round close as usual.
  void HoldOpen(bool hold) { holdOpen_ = hold; }
  // Replies are taken now.
  bool Open(TimePoint now) const;
  // More probes may follow.
  bool Probing() const { return probing_; }
  void Stop();
  // Probes sent since Start, the first one included.
  int probes() const { return probes_; }
  // The shortest wait in which `extra` asked-for probes all go out.
  static Milliseconds TimeForExtraProbes(int extra) { return kFirstBackoff * extra + kQuiet; }

 private:
  Milliseconds Backoff() const;
  TimePoint ClosesAt() const;

  Link link_;
  bool started_ = false;
  bool probing_ = false;
  bool holdOpen_ = false;
  int probes_ = 0;
  int dropReprobes_ = 0;
  int extraLeft_ = 0;
  bool lastWasExtra_ = false;
  std::uint32_t dropsAtProbe_ = 0;
  std::size_t devicesAtProbe_ = 0;
  TimePoint lastProbe_{};
  TimePoint lastReceive_{};
};

}  // namespace tervane
