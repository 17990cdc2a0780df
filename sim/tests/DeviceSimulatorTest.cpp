/*
 * Checks the simulated devices and DeviceSimulator without any socket, by calling Handle with
 * datagram texts and reading the Outgoing list it returns and devices(). The texts follow the
 * exchange the simulator answers: a keyed probe gets reply texts, "1" plus a MAC gets a challenge
 * starting with '2', "3" plus the answer, MAC and '$'-separated settings gets an acknowledgement
 * "4" plus the MAC. Device lists come from ParseDeviceList or the Device helper. SetClock replaces
 * real time with a counter, so from and until can be stepped to the millisecond.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "BlowfishCipher.h"
#include "DeviceProtocol.h"
#include "DeviceSimulator.h"
#include "TempDir.h"

using namespace tervane;
using namespace tervane::sim;

namespace {

// A client bridge ('S') with fixed addresses, name and SSID, where only mac, password and format
// vary. Tests can therefore compare its ReplyText with what the simulator sends.
SimDevice Device(const std::string& mac, const std::string& password, ReplyFormat format = ReplyFormat::WithSsid) {
  SimDevice d;
  d.type = 'S';
  d.mac = mac;
  d.ip = "10.0.0.2";
  d.gateway = "10.0.0.1";
  d.name = "Bridge1";
  d.ssid = "lab";
  d.password = password;
  d.format = format;
  return d;
}

}  // namespace

// Each format's reply is fed to a real DeviceProtocol whose sender discards everything. Base
// carries no channel and only WithSsid carries the SSID, so those fields must come back empty in
// the other formats.
TEST(SimDevice, ReplyTextsParseBackIntoTheSameRecord) {
  for (ReplyFormat f : {ReplyFormat::Base, ReplyFormat::WithChannel, ReplyFormat::WithSsid}) {
    SimDevice d = Device("02:00:00:00:00:01", "kerbo", f);
    class NullSender : public DatagramSender {
     public:
      void SendDatagram(std::string_view, Route) override {}
    } sender;
    DeviceProtocol protocol(sender, nullptr);
    protocol.HandleDatagram(d.ReplyText());
    ASSERT_EQ(1u, protocol.apList.GetCount()) << d.ReplyText();
    const CAPinfo& r = protocol.apList.GetAt(0);
    EXPECT_EQ('S', r.type);
    EXPECT_EQ(d.mac, r.mac);
    EXPECT_EQ(d.ip, r.ip);
    EXPECT_EQ(d.name, r.devName);
    EXPECT_EQ(f == ReplyFormat::Base ? "" : d.channel, r.channel);
    EXPECT_EQ(f == ReplyFormat::WithSsid ? d.ssid : "", r.ssid);
  }
}

TEST(SimDevice, DeviceListFilesAndTheirErrors) {
  std::string error;
  auto ok = ParseDeviceList(
      "# lab bench\n"
      "type=A mac=02:00:00:00:00:01 ip=10.0.0.2 name=\"Lobby AP\" format=base\n"
      "\n"
      "type=R mac=02:00:00:00:00:02 ssid=\"guest net\" format=-1 password=other applies=0 # comment\n",
      error);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(2u, ok->size());
  EXPECT_TRUE((*ok)[0].applies);
  EXPECT_FALSE((*ok)[1].applies);
  EXPECT_EQ("Lobby AP", (*ok)[0].name);
  EXPECT_EQ(ReplyFormat::Base, (*ok)[0].format);
  EXPECT_EQ("guest net", (*ok)[1].ssid);
  EXPECT_EQ("other", (*ok)[1].password);

  const std::pair<std::string, std::string> bad[] = {
      {"type=A ip=1\n", "needs a mac"},
      {"mac=x format=-3\n", "format must be"},
      {"mac=x colour=red\n", "unknown key colour"},
      {"mac=x name=\"open\n", "unterminated quote"},
      {"mac=x type=AP\n", "one letter"},
      {"mac=x stray\n", "expected key=value"},
      {"mac=x applies=no\n", "applies must be 0 or 1"},
      {"mac=x name=" + std::string(90, 'n') + "\n",
       "the device's reply would be 118 bytes, more than the 100 a reply can carry (name is 90 bytes long)"},
      {"mac=x from=soon\n", "from must be a number of seconds"},
      {"mac=x until=-1\n", "until must be a number of seconds"},
      {"mac=x from=2 until=2\n", "until must come after from"},
  };
  for (const auto& [text, message] : bad) {
    error.clear();
    EXPECT_FALSE(ParseDeviceList(text, error)) << text;
    EXPECT_NE(std::string::npos, error.find(message)) << error;
    EXPECT_NE(std::string::npos, error.find("line 1")) << error;
  }
  // The same MAC twice, in any letter case, is one device given twice.
  error.clear();
  EXPECT_FALSE(ParseDeviceList("mac=02:00:5e:00:00:aa\n# note\nmac=02:00:5E:00:00:AA\n", error));
  EXPECT_EQ("line 3: MAC 02:00:5E:00:00:AA is already on line 1", error);
  // A reply of exactly the most a reply can carry is fine.
  error.clear();
  // A 90-byte name gave 118 bytes, so the rest of this reply is 28 bytes. 72 name bytes then give
  // exactly 100, the most a reply can carry.
  EXPECT_TRUE(ParseDeviceList("mac=x name=" + std::string(72, 'n') + "\n", error)) << error;
}

TEST(SimDevice, DevicesFileReadErrorsAndCap) {
  const tervane::testing::TempDir scratch("sim-test");
  const std::string dir = scratch.str();
  const std::string file = scratch.Write("devices.txt", "mac=00:11:22:33:44:55 ip=10.0.0.2\n");
  struct Case {
    std::string name;
    std::size_t cap;
    bool ok;
    std::string message;
  };
  // The file under a 1000-byte cap, the same file over a 10-byte cap, a folder, a missing path
  // (the system's own error text), and /dev/zero. /dev/zero never ends, so it has to be refused
  // for its kind before any reading.
  const Case cases[] = {
      {file, 1000, true, ""},
      {file, 10, false, "cannot read " + file + ": it is larger than 10 bytes"},
      {dir, kMaxDevicesFileBytes, false, "cannot read " + dir + ": it is a folder"},
      {dir + "/missing", kMaxDevicesFileBytes, false, "cannot read " + dir + "/missing: No such file or directory"},
      {"/dev/zero", 1 << 20, false, "cannot read /dev/zero: it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text, error;
    EXPECT_EQ(c.ok, ReadDevicesFile(c.name, text, error, c.cap));
    // For the accepted case the expected message is empty, and find of an empty string returns 0,
    // so any error text passes.
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    if (c.ok) {
      EXPECT_EQ("mac=00:11:22:33:44:55 ip=10.0.0.2\n", text);
    }
  }
}

TEST(SimDevice, GeneratedSegmentsAreRepeatableAndFitTheReceiveBuffer) {
  auto a = GenerateDevices(2000, 7, "kerbo");
  auto b = GenerateDevices(2000, 7, "kerbo");
  ASSERT_EQ(2000u, a.size());
  int formats[3] = {};
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].ReplyText(), b[i].ReplyText());
    EXPECT_LE(a[i].ReplyText().size(), kReceiveBufferSize);
    // Uses the enum value as the index for Base, WithChannel and WithSsid. The product below is
    // non-zero only if each of the three formats appears at least once among the 2000 devices.
    ++formats[static_cast<int>(a[i].format)];
  }
  EXPECT_GT(formats[0] * formats[1] * formats[2], 0) << "all formats present";
}

// m2 has another password, so a probe keyed with kerbo gets two replies, in device order and
// addressed to the probing port. A probe under a wrong key gets none, and the log keeps the last
// answered probe's count.
TEST(DeviceSimulator, AnswersOnlyProbesUnderItsPassword) {
  std::vector<std::string> log;
  DeviceSimulator sim({Device("m1", "kerbo"), Device("m2", "other"), Device("m3", "kerbo")}, 1,
                      [&](const std::string& l) { log.push_back(l); });
  auto out = sim.Handle(BuildProbe(BuildKeyText("kerbo")), 40000);
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(Device("m1", "kerbo").ReplyText(), out[0].bytes);
  EXPECT_EQ(40000, out[0].port);
  EXPECT_NE(std::string::npos, out[1].bytes.find("/m3/"));
  EXPECT_TRUE(sim.Handle(BuildProbe(BuildKeyText("wrong")), 40000).empty());
  EXPECT_EQ("probe from port 40000 answered 2", log.back());
}

// A device switched on late and one that falls silent answer probes, and
// update requests, only in their time.
TEST(DeviceSimulator, DevicesAnswerFromAndUntilTheirTimes) {
  std::string error;
  auto devices = ParseDeviceList(
      "mac=always password=kerbo\n"
      "mac=late from=1.5 password=kerbo\n"
      "mac=leaving until=3 password=kerbo\n",
      error);
  ASSERT_TRUE(devices) << error;
  EXPECT_EQ(1500, (*devices)[1].fromMs);
  EXPECT_EQ(3000, (*devices)[2].untilMs);
  long long now = 0;
  DeviceSimulator sim(*devices, 1, nullptr);
  sim.SetClock([&] { return now; });
  // Collects each reply's MAC, taken as the text between the third and fourth '/'.
  auto answering = [&] {
    std::string macs;
    for (const Outgoing& o : sim.Handle(BuildProbe(BuildKeyText("kerbo")), 40000)) {
      const auto start = o.bytes.find("/", o.bytes.find("/", o.bytes.find('/') + 1) + 1) + 1;
      macs += (macs.empty() ? "" : " ") + o.bytes.substr(start, o.bytes.find('/', start) - start);
    }
    return macs;
  };
  EXPECT_EQ("always leaving", answering());
  // At 1499 ms the device with from=1.5 s is still silent; at 1500 it answers, so from is
  // inclusive. until=3 s still answers at 2999 and not at 3000, so until is exclusive.
  now = 1499;
  EXPECT_EQ("always leaving", answering());
  now = 1500;
  EXPECT_EQ("always late leaving", answering());
  now = 2999;
  // Before its until time, the leaving device still answers a "1" request with one challenge; at
  // 3000 it gives nothing.
  EXPECT_EQ(1u, sim.Handle("1leaving", 5000).size());
  now = 3000;
  EXPECT_EQ("always late", answering());
  EXPECT_TRUE(sim.Handle("1leaving", 5000).empty());
  // With no until, the late device keeps answering indefinitely.
  now = 1'000'000;
  EXPECT_EQ("always late", answering());
}

TEST(DeviceSimulator, ChallengeResponseAppliesSettingsAndAcks) {
  DeviceSimulator sim({Device("02:00:00:00:00:01", "pw")}, 3, nullptr);
  // A "1" plus MAC request gets 26 bytes: '2', the 8 challenge bytes, and the 17-character MAC. q
  // is those 8 bytes, which the response must answer under the device's key.
  auto challenge = sim.Handle("102:00:00:00:00:01", 5000);
  ASSERT_EQ(1u, challenge.size());
  ASSERT_EQ(9u + 17u, challenge[0].bytes.size());
  EXPECT_EQ('2', challenge[0].bytes[0]);
  std::string q = challenge[0].bytes.substr(1, 8);

  // The '$'-separated fields are ip, mask, gateway, name, channel, dhcp and reboot, in the order
  // the settings log line below prints them. The channel "Auto" is stored as "0".
  const std::string settings = "10.0.0.9$255.0.0.0$10.0.0.1$Renamed$Auto$1$0$";
  // A wrong answer gets no ack and changes nothing.
  EXPECT_TRUE(
      sim.Handle("3" + AnswerChallenge(BuildKeyText("nope"), q) + "02:00:00:00:00:01" + settings, 5000).empty());
  EXPECT_EQ("10.0.0.2", sim.devices()[0].ip);

  auto ack = sim.Handle("3" + AnswerChallenge(BuildKeyText("pw"), q) + "02:00:00:00:00:01" + settings, 5000);
  ASSERT_EQ(1u, ack.size());
  EXPECT_EQ("402:00:00:00:00:01", ack[0].bytes);
  const SimDevice& d = sim.devices()[0];
  EXPECT_EQ("10.0.0.9", d.ip);
  EXPECT_EQ("255.0.0.0", d.mask);
  EXPECT_EQ("Renamed", d.name);
  EXPECT_EQ("0", d.channel) << "Auto is stored as automatic";
  EXPECT_EQ("1", d.dhcp);

  // The same challenge is not accepted twice; unknown devices get nothing.
  EXPECT_TRUE(sim.Handle("3" + AnswerChallenge(BuildKeyText("pw"), q) + "02:00:00:00:00:01" + settings, 5000).empty());
  EXPECT_TRUE(sim.Handle("1unknown", 5000).empty());

  // A device that does not apply still confirms: only a second discovery tells.
  SimDevice stubborn = Device("02:00:00:00:00:02", "pw");
  stubborn.applies = false;
  DeviceSimulator other({stubborn}, 3, nullptr);
  // q2 comes from the second simulator's own challenge; a challenge from the first one would not
  // match it.
  auto q2 = other.Handle("102:00:00:00:00:02", 5000).at(0).bytes.substr(1, 8);
  auto ack2 = other.Handle("3" + AnswerChallenge(BuildKeyText("pw"), q2) + "02:00:00:00:00:02" + settings, 5000);
  ASSERT_EQ(1u, ack2.size());
  EXPECT_EQ("402:00:00:00:00:02", ack2[0].bytes);
  EXPECT_EQ("10.0.0.2", other.devices()[0].ip);
  // An unchanged ReplyText means the next discovery shows the old values despite the ack.
  EXPECT_EQ(stubborn.ReplyText(), other.devices()[0].ReplyText());
}

TEST(DeviceSimulator, EmptyChannelAndDhcpAreNotGiven) {
  // What a push sends for a device whose replies never carried channel or DHCP.
  SimDevice d = Device("02:00:00:00:00:01", "pw", ReplyFormat::WithChannel);
  // Set explicitly so that empty channel and DHCP fields in the push visibly leave both values as
  // they were, while the log line prints them as empty.
  d.channel = "6";
  d.dhcp = "1";
  std::vector<std::string> log;
  DeviceSimulator sim({d}, 3, [&](const std::string& line) { log.push_back(line); });
  auto q = sim.Handle("102:00:00:00:00:01", 5000).at(0).bytes.substr(1, 8);
  auto ack = sim.Handle(
      "3" + AnswerChallenge(BuildKeyText("pw"), q) + "02:00:00:00:00:01" + "10.0.0.9$255.0.0.0$10.0.0.1$Renamed$$$1$",
      5000);
  ASSERT_EQ(1u, ack.size());
  EXPECT_EQ("6", sim.devices()[0].channel);
  EXPECT_EQ("1", sim.devices()[0].dhcp);
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 "settings 02:00:00:00:00:01 ip=10.0.0.9 mask=255.0.0.0 gateway=10.0.0.1 "
                                 "name=Renamed channel= dhcp= reboot=1"));
}

// With ignores=1, the first correct response is dropped and nothing changes. The second is
// applied, and its ack carries delayMs 1500 from ackDelayMs, which main.cpp's queue turns into a
// send 1.5 s later.
TEST(DeviceSimulator, ADeviceMayIgnoreItsFirstResponsesAndConfirmLate) {
  SimDevice slow = Device("02:00:00:00:00:01", "pw");
  slow.ignores = 1;
  slow.ackDelayMs = 1500;
  DeviceSimulator sim({slow}, 3, nullptr);
  const std::string settings = "10.0.0.9$255.0.0.0$10.0.0.1$Renamed$6$1$0$";
  auto respond = [&] {
    const std::string q = sim.Handle("102:00:00:00:00:01", 5000).at(0).bytes.substr(1, 8);
    return sim.Handle("3" + AnswerChallenge(BuildKeyText("pw"), q) + "02:00:00:00:00:01" + settings, 5000);
  };
  EXPECT_TRUE(respond().empty()) << "the first response is ignored";
  EXPECT_EQ("10.0.0.2", sim.devices()[0].ip);
  const auto ack = respond();
  ASSERT_EQ(1u, ack.size());
  EXPECT_EQ("402:00:00:00:00:01", ack[0].bytes);
  EXPECT_EQ(1500, ack[0].delayMs);
  EXPECT_EQ("10.0.0.9", sim.devices()[0].ip);

  std::string error;
  // A negative count and a non-numeric delay are refused, each with a message naming its key.
  EXPECT_FALSE(ParseDeviceList("mac=x ignores=-1\n", error));
  EXPECT_NE(std::string::npos, error.find("ignores must be a count")) << error;
  EXPECT_FALSE(ParseDeviceList("mac=x ackdelay=soon\n", error));
  EXPECT_NE(std::string::npos, error.find("ackdelay must be a number of seconds")) << error;
}
