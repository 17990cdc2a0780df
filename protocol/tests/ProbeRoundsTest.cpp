// When a discovery cycle probes again: only after rounds that lost replies
// to a full queue and still brought new devices, or on request.
#include <gtest/gtest.h>

#include "InterfaceSender.h"

using namespace tervane;

TEST(ProbeRounds, ARoundWithoutDropsEndsTheCycle) {
  ProbeRounds r;
  EXPECT_FALSE(r.ProbeAgain(0, 0)) << "not started";
  r.Start(7, 10, 0);
  EXPECT_EQ(ProbeRounds::kFirstBackoffMs, r.BackoffMs());
  EXPECT_FALSE(r.ProbeAgain(7, 500)) << "no drop since the probe";
}

TEST(ProbeRounds, DropsBringAnotherProbeWhileRoundsBringNewDevicesWithGrowingBackOff) {
  ProbeRounds r;
  r.Start(0, 0, 0);
  ASSERT_TRUE(r.ProbeAgain(40, 256));
  r.Reprobed(40, 256);
  EXPECT_EQ(2 * ProbeRounds::kFirstBackoffMs, r.BackoffMs());
  ASSERT_TRUE(r.ProbeAgain(70, 400)) << "dropped again and found more";
  r.Reprobed(70, 400);
  EXPECT_FALSE(r.ProbeAgain(90, 400)) << "dropped, but brought no new device";
  EXPECT_FALSE(r.ProbeAgain(70, 450)) << "brought devices without dropping: all there";

  // Bounded however lossy the rounds stay.
  ProbeRounds lossy;
  lossy.Start(0, 0, 0);
  int probes = 1;
  for (std::uint32_t round = 1; round < 100 && lossy.ProbeAgain(round * 10, round * 100); ++round) {
    lossy.Reprobed(round * 10, round * 100);
    ++probes;
  }
  EXPECT_EQ(1 + ProbeRounds::kMaxDropReprobes, probes);
}

TEST(ProbeRounds, RetriesAskedForProbeAgainWithoutDrops) {
  ProbeRounds r;
  r.Start(0, 5, 2);
  int probes = 1;
  while (r.ProbeAgain(0, 5)) {
    r.Reprobed(0, 5);
    ++probes;
  }
  EXPECT_EQ(3, probes);
}
