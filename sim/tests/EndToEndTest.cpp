// The protocol engine and tervane-sim over real UDP inside a private
// network namespace: discovery, a settings push, and the next discovery.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>

#include "BlowfishCipher.h"
#include "CAsyncSocketSch.h"
#include "FakeOwner.h"
#include "SimProcess.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "UdpSocket.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

// Five devices covering all three formats, with the last under another password so a kerbo probe
// gets four answers. The yard SSID holds a '/', and the test expects it back whole in the record.
const char kSegment[] =
    "type=A mac=02:00:00:00:00:01 ip=10.0.0.11 mask=255.255.255.0 gateway=10.0.0.1 name=Lobby channel=6 dhcp=0 "
    "format=base\n"
    "type=S mac=02:00:00:00:00:02 ip=10.0.0.12 mask=255.255.255.0 gateway=10.0.0.1 name=Store channel=11 dhcp=1 "
    "format=-1\n"
    "type=R mac=02:00:00:00:00:03 ip=10.0.0.13 mask=255.255.0.0 gateway=10.0.0.1 name=Yard channel=0 dhcp=0 "
    "ssid=\"yard/west\" format=-2\n"
    "type=I mac=02:00:00:00:00:04 ip=10.0.0.14 mask=255.255.255.0 gateway=10.0.0.1 name=Infra channel=3 dhcp=1 "
    "ssid=infra format=-2\n"
    "type=A mac=02:00:00:00:00:05 ip=10.0.0.15 mask=255.255.255.0 gateway=10.0.0.1 name=Office channel=1 dhcp=0 "
    "format=-2 password=different\n";

class EndToEnd : public ::testing::Test {
 protected:
  // One QCoreApplication for the whole suite drives the event loop that SpinUntil turns. argc and
  // argv are static because QCoreApplication requires them to stay valid for its whole lifetime.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "end-to-end-test";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static QCoreApplication* app_;
};
QCoreApplication* EndToEnd::app_ = nullptr;

}  // namespace

TEST_F(EndToEnd, DiscoverPushAndDiscoverAgain) {
  TempDir dir("e2e");
  // The simulator runs as a separate process reading the file written here, and stops itself after
  // 60 s.
  SimProcess sim({"--devices", dir.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started()) << "tervane-sim did not start: " << SimProcess::SimulatorPath();

  FakeOwner owner;
  owner.keyText = BuildKeyText("kerbo");
  CAsyncSocketSch socket(&owner);
  owner.protocol = &socket.protocol();
  ASSERT_TRUE(socket.Open());

  socket.StartDiscovery();
  ASSERT_TRUE(SpinUntil([&] { return owner.rows.size() == 4; }));
  // Waits for device 04's notice line, because log lines can trail the rows. Exactly two notices
  // appear, one for each kerbo device in format -2.
  ASSERT_TRUE(SpinUntil([&] { return sim.CountLog("notice 02:00:00:00:00:04") > 0; }));
  EXPECT_EQ(1, sim.CountLog("notice 02:00:00:00:00:03"));
  EXPECT_EQ(2, sim.CountLog("notice ")) << "only the longest format is noticed";

  std::map<std::string, CAPinfo*> byMac;
  for (CAPinfo* r : owner.rows) byMac[r->mac] = r;
  EXPECT_EQ(0u, byMac.count("02:00:00:00:00:05")) << "another password: no answer";
  ASSERT_EQ(4u, byMac.size());
  CAPinfo* lobby = byMac["02:00:00:00:00:01"];
  EXPECT_EQ('A', lobby->type);
  EXPECT_EQ("10.0.0.11", lobby->ip);
  EXPECT_EQ("Lobby", lobby->devName);
  // Base format carries no channel, so the record's channel is empty although the file gives 6.
  EXPECT_EQ("", lobby->channel);
  CAPinfo* store = byMac["02:00:00:00:00:02"];
  EXPECT_EQ('S', store->type);
  EXPECT_EQ("11", store->channel);
  EXPECT_EQ("1", store->dhcp);
  EXPECT_EQ("", store->ssid);
  CAPinfo* yard = byMac["02:00:00:00:00:03"];
  EXPECT_EQ("255.255.0.0", yard->mask);
  EXPECT_EQ("yard/west", yard->ssid);
  EXPECT_EQ("0", yard->channel);

  // The operator edits the yard bridge and pushes.
  yard->ip = "10.0.0.99";
  yard->devName = "YardNorth";
  // The pushed "Auto" reaches the simulator as channel=0, as the settings log line below shows.
  yard->channel = "Auto";
  yard->dhcp = "1";
  yard->reboot = 0;
  yard->modified = 1;
  owner.selected = {yard->row};
  socket.UpdateSelected(owner.Selected());
  EXPECT_TRUE(owner.messages.empty());
  ASSERT_TRUE(SpinUntil([&] { return !owner.updatedRows.empty(); }));
  EXPECT_EQ(std::vector<int>{yard->row}, owner.updatedRows);
  EXPECT_EQ(1, yard->updated);
  EXPECT_EQ(1, sim.CountLog("request 02:00:00:00:00:03"));
  EXPECT_EQ(1, sim.CountLog("response ok 02:00:00:00:00:03"));
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:00:03 ip=10.0.0.99 mask=255.255.0.0 gateway=10.0.0.1 "
                            "name=YardNorth channel=0 dhcp=1 reboot=0"));

  // A new cycle shows the device's new values.
  owner.rows.clear();
  // Rows are cleared and round flags reset so the second discovery shows all four devices again.
  // The records stay in apList, where FindByMac finds them and updated is back to 0.
  socket.protocol().ClearRoundFlags();
  socket.StartDiscovery();
  ASSERT_TRUE(SpinUntil([&] { return owner.rows.size() == 4; }));
  yard = socket.protocol().apList.FindByMac("02:00:00:00:00:03");
  ASSERT_NE(nullptr, yard);
  EXPECT_EQ("10.0.0.99", yard->ip);
  EXPECT_EQ("YardNorth", yard->devName);
  EXPECT_EQ("1", yard->dhcp);
  EXPECT_EQ(0, yard->updated);
  // Still four records: the rediscovered devices merged into the existing ones rather than being
  // added again.
  EXPECT_EQ(4u, socket.protocol().apList.GetCount());
}

TEST_F(EndToEnd, AWrongPasswordGetsNoAck) {
  SimProcess sim({"--count", "3", "--seed", "5", "--password", "kerbo", "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  FakeOwner owner;
  owner.keyText = BuildKeyText("kerbo");
  CAsyncSocketSch socket(&owner);
  owner.protocol = &socket.protocol();
  ASSERT_TRUE(socket.Open());
  socket.StartDiscovery();
  ASSERT_TRUE(SpinUntil([&] { return owner.rows.size() == 3; }));

  // The operator changed the password since the discovery.
  owner.keyText = BuildKeyText("changed");
  // The key changed after discovery, so the simulator logs a bad response and sends no ack.
  owner.rows[0]->modified = 1;
  owner.selected = {0};
  socket.UpdateSelected(owner.Selected());
  ASSERT_TRUE(SpinUntil([&] { return sim.CountLog("response bad") > 0; })) << [&] {
    std::string all;
    for (auto& l : sim.LogLines()) all += l + "\n";
    return all;
  }();
  // Waits 300 ms more so that any late ack would have had time to arrive before the checks.
  SpinFor(300);
  EXPECT_TRUE(owner.updatedRows.empty());
  EXPECT_EQ(0, sim.CountLog("ack "));
}

TEST_F(EndToEnd, AForgedChallengeGetsNoAnswerWhileARealPushStillWorks) {
  SimProcess sim({"--count", "2", "--seed", "9", "--password", "kerbo", "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  FakeOwner owner;
  owner.keyText = BuildKeyText("kerbo");
  CAsyncSocketSch socket(&owner);
  owner.protocol = &socket.protocol();
  ASSERT_TRUE(socket.Open());
  socket.StartDiscovery();
  ASSERT_TRUE(SpinUntil([&] { return owner.rows.size() == 2; }));
  CAPinfo* target = owner.rows[0];

  // Another host on the segment hands us a challenge for a listed device, with edits
  // pending and no request of ours: nothing goes out.
  target->devName = "Unasked";
  target->modified = 1;
  UdpSocket forger;
  ASSERT_TRUE(forger.Open());
  // The forger sends to the broadcast address at the engine's local port, where device challenges
  // arrive.
  sockaddr_in to = BroadcastAddress(socket.socket().LocalPort());
  // A "2" plus 8 bytes plus MAC arrives with no request from the engine, so nothing goes out and
  // the simulator logs no response.
  ASSERT_TRUE(forger.SendTo("2" + std::string(8, 'q') + target->mac, to));
  SpinFor(500);
  EXPECT_EQ(0, sim.CountLog("response")) << "the forged challenge was answered";

  // The operator's own push: a challenge forged from another port while the
  // request is out is not answered (it would use the request up), the
  // device's own is, and the device confirms.
  owner.selected = {target->row};
  socket.UpdateSelected(owner.Selected());
  // Forged again while the real request is out. Together with the first forgery, this accounts for
  // the ChallengeRefused count of at least 2.
  ASSERT_TRUE(forger.SendTo("2" + std::string(8, 'q') + target->mac, to));
  ASSERT_TRUE(SpinUntil([&] { return !owner.updatedRows.empty(); }));
  EXPECT_EQ(1, sim.CountLog("response ok " + target->mac));
  EXPECT_EQ(0, sim.CountLog("response bad"));
  EXPECT_EQ(1, sim.CountLog("settings " + target->mac));
  EXPECT_GE(socket.protocol().IgnoredCount(IgnoreReason::ChallengeRefused), 2u);
}
