// When a discovery probes again, and how long its replies are taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "DiscoveryRounds.h"

namespace tervane {
namespace {

using namespace std::chrono_literals;
using TimePoint = DiscoveryRounds::TimePoint;

// A segment as the rounds see it: a drop count and a device count that the
// test moves on as probes go out, and a log of what the rounds asked for.
struct Segment {
  std::uint32_t drops = 0;
  std::size_t devices = 0;
  int probes = 0;
  std::string log;  // "d" drop count read, "p" probe sent
  // What each probe's burst does to the counts; the first probe is probe 1.
  std::function<void(Segment&)> burst = [](Segment&) {};

  DiscoveryRounds::Link Link() {
    return {[this] {
              log += 'd';
              return drops;
            },
            [this] { return devices; },
            [this] {
              log += 'p';
              ++probes;
              burst(*this);
            }};
  }
};

// Polls at the times the rounds ask for until they stop probing; returns
// the time of the last probe.
TimePoint RunRounds(DiscoveryRounds& r, Segment& s, TimePoint start) {
  TimePoint now = start;
  TimePoint lastProbe = start;
  for (int guard = 0; guard < 100 && r.Probing(); ++guard) {
    const int before = s.probes;
    const auto wake = r.Poll(now);
    if (s.probes != before) lastProbe = now;
    if (!wake) break;
    now = *wake;
  }
  return lastProbe;
}

TEST(DiscoveryRounds, ARoundWithoutDropsIsTheOnlyOne) {
  Segment s;
  s.burst = [](Segment& seg) { seg.devices += 500; };
  DiscoveryRounds r(s.Link());
  r.Start(TimePoint{}, 0);
  RunRounds(r, s, TimePoint{});
  EXPECT_EQ(1, s.probes);
}

TEST(DiscoveryRounds, TheDropCountIsReadBeforeEachProbe) {
  // The burst overflows the queue at once: drops counted as the probe goes
  // out belong to its round, so the round is seen to have lost replies.
  Segment s;
  s.burst = [](Segment& seg) {
    if (seg.probes == 1) {
      seg.drops += 12;
      seg.devices += 300;
    }
  };
  DiscoveryRounds r(s.Link());
  r.Start(TimePoint{}, 0);
  RunRounds(r, s, TimePoint{});
  EXPECT_EQ(2, s.probes) << "the first round's drops brought a second probe";
  EXPECT_EQ("dpdpd", s.log) << "each probe follows a read of the drop count";
}

TEST(DiscoveryRounds, DropsProbeAgainWhileRoundsBringNewDevicesAndStayBounded) {
  Segment s;
  // Drops every round; the second round still brings devices, the third none.
  s.burst = [](Segment& seg) {
    seg.drops += 10;
    if (seg.probes <= 2) seg.devices += 100;
  };
  DiscoveryRounds r(s.Link());
  r.Start(TimePoint{}, 0);
  RunRounds(r, s, TimePoint{});
  EXPECT_EQ(3, s.probes);

  Segment lossy;
  lossy.burst = [](Segment& seg) {
    seg.drops += 10;
    seg.devices += 100;
  };
  DiscoveryRounds bounded(lossy.Link());
  bounded.Start(TimePoint{}, 0);
  RunRounds(bounded, lossy, TimePoint{});
  EXPECT_EQ(1 + DiscoveryRounds::kMaxDropReprobes, lossy.probes);
}

TEST(DiscoveryRounds, RetriesAskedForAllGoOutWithinTheirSpacing) {
  Segment s;
  DiscoveryRounds r(s.Link());
  const TimePoint t0{};
  r.Start(t0, 5);
  const TimePoint lastProbe = RunRounds(r, s, t0);
  EXPECT_EQ(6, s.probes) << "one probe and five retries";
  EXPECT_LE(lastProbe - t0, DiscoveryRounds::TimeForExtraProbes(5)) << "they fit the default wait";
}

TEST(DiscoveryRounds, RepliesAreTakenFromTheProbeUntilTheSegmentIsQuiet) {
  Segment s;
  DiscoveryRounds r(s.Link());
  const TimePoint t0 = TimePoint{} + 1h;
  EXPECT_FALSE(r.Open(t0)) << "no probe yet";
  r.Start(t0, 0);
  EXPECT_TRUE(r.Open(t0));
  r.Poll(t0 + 300ms);  // the probing ends
  EXPECT_TRUE(r.Open(t0 + DiscoveryRounds::kOpenAfterProbe - 1ms));
  EXPECT_FALSE(r.Open(t0 + DiscoveryRounds::kOpenAfterProbe));
  // A late reply while open keeps it open a while; one after closing does not reopen it.
  r.Received(t0 + 4900ms);
  EXPECT_TRUE(r.Open(t0 + 6000ms));
  EXPECT_FALSE(r.Open(t0 + 4900ms + DiscoveryRounds::kOpenAfterReply));
  r.Received(t0 + 8000ms);
  EXPECT_FALSE(r.Open(t0 + 8001ms));
}

TEST(DiscoveryRounds, AHostThatNeverStopsSendingKeepsNothingOpen) {
  Segment s;
  DiscoveryRounds r(s.Link());
  const TimePoint t0 = TimePoint{} + 1h;
  r.Start(t0, 0);
  r.Poll(t0 + 300ms);
  TimePoint now = t0;
  while (now < t0 + DiscoveryRounds::kMaxOpen + 5s) {
    r.Received(now);
    now += 500ms;
  }
  EXPECT_FALSE(r.Open(now));
}

TEST(DiscoveryRounds, HeldOpenForAWatchUntilReleased) {
  Segment s;
  DiscoveryRounds r(s.Link());
  const TimePoint t0 = TimePoint{} + 1h;
  r.HoldOpen(true);
  EXPECT_TRUE(r.Open(t0));
  r.Start(t0, 0);
  EXPECT_FALSE(r.Poll(t0 + 300ms)) << "nothing to close while held";
  EXPECT_TRUE(r.Open(t0 + 1h));
  r.HoldOpen(false);
  EXPECT_FALSE(r.Open(t0 + 1h));
}

}  // namespace
}  // namespace tervane
