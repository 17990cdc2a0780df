// The terminal's protocol session against a simulated segment larger than
// its receive queue: lost replies are made good by probing again.
#include <gtest/gtest.h>

#include "BlowfishCipher.h"
#include "CliSession.h"
#include "SimProcess.h"

#include <unistd.h>

#include <cstdio>

using namespace tervane;
using namespace tervane::testing;

TEST(CliSession, ASegmentLargerThanTheQueueIsProbedAgainUntilRoundsStopBringingDevices) {
  const int devices = 3000;
  SimProcess sim({"--count", std::to_string(devices), "--seconds", "60"});
  ASSERT_TRUE(sim.started());

  cli::CliSession::Options small;
  small.receiveBuffer = 16 * 1024;  // a few dozen replies
  cli::CliSession session(BuildKeyText("kerbo"), small);
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  // Nothing reads the socket until the burst has arrived: the queue overflows.
  session.Discover(std::chrono::milliseconds(0));
  ASSERT_TRUE(sim.WaitForLog("probe from port", 5000));
  ::usleep(300 * 1000);
  session.Discover(std::chrono::milliseconds(4000));
  const std::size_t found = session.Devices().size();

  EXPECT_GT(session.socket().dropCount(), 0u);
  EXPECT_GT(session.probesSent(), 1) << "lost replies and no second probe";
  EXPECT_LE(session.probesSent(), 1 + DiscoveryRounds::kMaxDropReprobes);
  EXPECT_EQ(1 + session.probesSent(), sim.CountLog("probe from port")) << "the first Discover sent one";
  EXPECT_GT(found, 100u) << "later rounds brought devices";
  std::printf("found %zu of %d with %d probes, %u dropped\n", found, devices, session.probesSent(),
              session.socket().dropCount());
}
