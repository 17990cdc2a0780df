// Discovery on a host with two segments, the default route on one of them,
// and a device whose address lies outside both subnets. Runs inside the
// test's private network namespace, which scripts/netns-topology extends by
// three more namespaces of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "BlowfishCipher.h"
#include "CliSession.h"
#include "Topology.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

const char kSegmentA[] =
    "type=A mac=02:00:00:00:0a:01 ip=10.81.1.11 mask=255.255.255.0 gateway=10.81.1.2 name=NorthA format=-2\n"
    "type=S mac=02:00:00:00:0a:02 ip=10.81.1.12 mask=255.255.255.0 gateway=10.81.1.2 name=NorthS format=-1\n";
const char kSegmentB[] =
    "type=A mac=02:00:00:00:0b:01 ip=10.81.2.11 mask=255.255.255.0 gateway=10.81.2.2 name=SouthA format=-2\n"
    "type=R mac=02:00:00:00:0b:02 ip=10.81.2.12 mask=255.255.255.0 gateway=10.81.2.2 name=SouthR format=base\n";
// Factory settings of an unconfigured device: nothing of this host's subnets.
const char kForeign[] =
    "type=A mac=02:00:00:00:0c:01 ip=192.168.77.5 mask=255.255.255.0 gateway=192.168.77.1 name=Fresh format=-2\n";

// mac -> interface, as every output should say.
const std::map<std::string, std::string> kWhere = {
    {"02:00:00:00:0a:01", "va0"}, {"02:00:00:00:0a:02", "va0"}, {"02:00:00:00:0b:01", "vb0"},
    {"02:00:00:00:0b:02", "vb0"}, {"02:00:00:00:0c:01", "vb0"},
};

class TwoSegments : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT failing inside SetUp stops the test before its body runs, so no simulator is
    // started while the topology reports an error.
    ASSERT_TRUE(topology.ready()) << topology.error();
    // Each simulator gets a letter and a device list, and logs what it receives; the tests count
    // those log lines. kWhere expects segment A's devices on va0 and the rest on vb0.
    simA = topology.StartSim('a', kSegmentA);
    simB = topology.StartSim('b', kSegmentB);
    // The foreign-subnet device shares kWhere's vb0 entry with segment B, so its replies come back
    // through vb0 although its address matches neither host subnet.
    simC = topology.StartSim('c', kForeign);
    ASSERT_TRUE(simA->started() && simB->started() && simC->started());
  }

  // Every call gets the binary path first and the password flags last, so the flags follow the
  // subcommand's own options. It runs with "/" as the working directory.
  static ProcessResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), TERVANECTL_PATH);
    args.push_back("--password");
    args.push_back("kerbo");
    return RunProcess(args, "/");
  }

  // mac -> interface of a CSV discovery; a mac listed twice counts as a fault.
  static std::map<std::string, std::string> Listed(const std::string& csv, int* duplicates) {
    std::map<std::string, std::string> out;
    std::istringstream in(csv);
    std::string line;
    // The first line is the CSV header and is dropped before parsing rows.
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      // Strips a trailing carriage return so CRLF output gives the same interface name in the last
      // field.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string s; std::getline(fields, s, ',');) f.push_back(s);
      // Rows with fewer than ten fields are skipped without counting. The mac is field 1 and the
      // interface is field 9.
      if (f.size() < 10) continue;
      // Each repeat of a mac adds one to the counter, so a mac listed three times adds two, and
      // its last row's interface wins.
      if (out.count(f[1])) ++*duplicates;
      out[f[1]] = f[9];
    }
    return out;
  }

  Topology topology;
  std::unique_ptr<SimProcess> simA, simB, simC;
};

}  // namespace

TEST_F(TwoSegments, TheProtocolObjectFindsEveryDeviceOnceWithItsInterface) {
  cli::CliSession session(BuildKeyText("kerbo"));
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  session.Discover(std::chrono::milliseconds(1500));
  std::map<std::string, std::string> found;
  for (const CAPinfo* r : session.Devices()) {
    // The check runs before the insert, so a repeated mac is reported while the map keeps one
    // entry.
    EXPECT_EQ(0u, found.count(r->mac)) << r->mac << " listed twice";
    found[r->mac] = r->interfaceName;
  }
  EXPECT_EQ(kWhere, found);
  // Three simulators but two interfaces: simB and simC share vb0, so one probe per interface
  // totals two, and each simulator logs exactly one.
  EXPECT_EQ(2, session.probesSent()) << "one probe per interface, no loss to repeat for";
  for (SimProcess* sim : {simA.get(), simB.get(), simC.get()}) EXPECT_EQ(1, sim->CountLog("probe from port"));
}

TEST_F(TwoSegments, TervanectlListsBothSegmentsAndPushesThroughTheDevicesInterface) {
  ProcessResult all = Ctl({"discover", "--wait", "1.5", "--format", "csv"});
  ASSERT_EQ(0, all.exitCode) << all.err;
  int duplicates = 0;
  EXPECT_EQ(kWhere, Listed(all.out, &duplicates)) << all.out;
  EXPECT_EQ(0, duplicates);

  // The set targets SouthA by mac. Its logged settings carry the device's existing ip, and segment
  // A must see neither request nor response, so the push leaves only through vb0.
  ProcessResult set = Ctl({"set", "02:00:00:00:0b:01", "name=Renamed", "--wait", "2"});
  ASSERT_EQ(0, set.exitCode) << set.err;
  EXPECT_EQ(1, simB->CountLog("settings 02:00:00:00:0b:01 ip=10.81.2.11"));
  EXPECT_EQ(0, simA->CountLog("request ")) << "the request went out on segment A too";
  EXPECT_EQ(0, simA->CountLog("response "));

  // --interface limits the probe to the segment named.
  const int probesOnA = simA->CountLog("probe from port");
  // Limited to vb0, discovery should list SouthA, SouthR and Fresh, which is three, and send no
  // further probe to segment A.
  ProcessResult onlyB = Ctl({"discover", "--wait", "1", "--format", "csv", "--interface", "vb0"});
  ASSERT_EQ(0, onlyB.exitCode) << onlyB.err;
  auto listed = Listed(onlyB.out, &duplicates);
  EXPECT_EQ(3u, listed.size()) << onlyB.out;
  EXPECT_EQ(0u, listed.count("02:00:00:00:0a:01"));
  EXPECT_EQ(probesOnA, simA->CountLog("probe from port"));
}

TEST_F(TwoSegments, AnOrdinaryUserFindsEveryDevice) {
  // Runs the same discovery without the test's privileges. The expected mac-to-interface map and
  // the zero duplicate count stay the same.
  ProcessResult r = Topology::RunAsOrdinaryUser(
      {TERVANECTL_PATH, "discover", "--wait", "1.5", "--format", "csv", "--password", "kerbo"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  int duplicates = 0;
  EXPECT_EQ(kWhere, Listed(r.out, &duplicates)) << r.out;
  EXPECT_EQ(0, duplicates);
}

TEST_F(TwoSegments, DoctorReportsStrictReversePathFiltering) {
  ProcessResult healthy = RunProcess({TERVANECTL_PATH, "doctor"}, "/");
  EXPECT_NE(std::string::npos, healthy.out.find("interfaces: ok: probing through va0 (10.81.1.1), vb0 (10.81.2.1)"))
      << healthy.out;
  EXPECT_NE(std::string::npos, healthy.out.find("rp_filter vb0: ok")) << healthy.out;

  // Setting rp_filter to 1 turns on strict filtering for vb0 only, so va0 should still report ok
  // below.
  ASSERT_EQ(0, RunProcess({"/usr/sbin/sysctl", "-qw", "net.ipv4.conf.vb0.rp_filter=1"}).exitCode);
  // What strict filtering does: the device outside both subnets goes missing.
  ProcessResult missing = Ctl({"discover", "--wait", "1", "--format", "csv"});
  EXPECT_EQ(std::string::npos, missing.out.find("02:00:00:00:0c:01")) << missing.out;

  ProcessResult strict = RunProcess({TERVANECTL_PATH, "doctor"}, "/");
  // The doctor exits with 1 once any check reports a problem.
  EXPECT_EQ(1, strict.exitCode);
  EXPECT_NE(std::string::npos,
            strict.out.find("rp_filter vb0: problem: strict reverse-path filtering drops replies from devices whose "
                            "address lies outside this host's subnets on vb0. Fix: sysctl -w "
                            "net.ipv4.conf.all.rp_filter=2 net.ipv4.conf.vb0.rp_filter=2"))
      << strict.out;
  EXPECT_NE(std::string::npos, strict.out.find("rp_filter va0: ok")) << strict.out;
  // Puts vb0 back to 0 so later tests in the namespace see loose filtering again. The exit code is
  // not checked.
  RunProcess({"/usr/sbin/sysctl", "-qw", "net.ipv4.conf.vb0.rp_filter=0"});
}
