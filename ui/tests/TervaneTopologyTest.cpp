// Tervane on a host with two segments, the default route on one of them and
// a device outside both subnets (scripts/netns-topology, inside the test's
// private network namespace): every device is listed once, each with its
// interface, and each Refresh sends one probe per interface.
#include <gtest/gtest.h>

#include <QTest>
#include <map>

#include "BlowfishCipher.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "MessageBox.h"
#include "SpinUntil.h"
#include "Topology.h"
#include "gxListCtrl.h"

using namespace tervane;
using namespace tervane::testing;

TEST(TervaneTopology, ListsBothSegmentsOnceWithTheirInterfaces) {
  Topology topology;
  ASSERT_TRUE(topology.ready()) << topology.error();
  auto simA = topology.StartSim(
      'a',
      "type=A mac=02:00:00:00:0a:01 ip=10.81.1.11 mask=255.255.255.0 gateway=10.81.1.2 name=N1 format=-2\n"
      "type=S mac=02:00:00:00:0a:02 ip=10.81.1.12 mask=255.255.255.0 gateway=10.81.1.2 name=N2 format=-1\n");
  auto simB = topology.StartSim(
      'b', "type=A mac=02:00:00:00:0b:01 ip=10.81.2.11 mask=255.255.255.0 gateway=10.81.2.2 name=S1 format=-2\n");
  auto simC = topology.StartSim(
      'c',
      "type=R mac=02:00:00:00:0c:01 ip=192.168.77.5 mask=255.255.255.0 gateway=192.168.77.1 name=Fresh format=base\n");
  ASSERT_TRUE(simA->started() && simB->started() && simC->started());

  CSystemTray::SetAvailabilityForTesting(0);
  CConfig& config = CVantelApp::instance()->m_config;
  config.password = "kerbo";
  config.keyText = BuildKeyText("kerbo");
  auto frame = std::make_unique<CMainFrame>(config);
  ASSERT_TRUE(frame->OnCreate());
  frame->show();
  gxListCtrl* grid = frame->view()->grid();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 4; }, 8000)) << grid->GetItemCount() << " rows";

  auto listed = [&] {
    std::map<QString, QString> out;
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      const QString mac = grid->GetItemText(r, 1);
      EXPECT_EQ(0u, out.count(mac)) << mac.toStdString() << " listed twice";
      out[mac] = grid->ToolTipText(r * 1024 + 1 + 1);
    }
    return out;
  };
  const std::map<QString, QString> expected = {
      {"02:00:00:00:0a:01", "02:00:00:00:0a:01 on interface va0"},
      {"02:00:00:00:0a:02", "02:00:00:00:0a:02 on interface va0"},
      {"02:00:00:00:0b:01", "02:00:00:00:0b:01 on interface vb0"},
      {"02:00:00:00:0c:01", "02:00:00:00:0c:01 on interface vb0"},
  };
  EXPECT_EQ(expected, listed());
  EXPECT_EQ(2, frame->view()->socket()->probesSent());

  // Another Refresh: one more probe per interface, the same four rows once.
  frame->refreshAction()->trigger();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 4; }, 8000));
  QTest::qWait(300);
  EXPECT_EQ(expected, listed());
  EXPECT_EQ(4, frame->view()->socket()->probesSent());
  for (SimProcess* sim : {simA.get(), simB.get(), simC.get()}) EXPECT_EQ(2, sim->CountLog("probe from port"));
  frame.reset();
  CSystemTray::SetAvailabilityForTesting(-1);
}
