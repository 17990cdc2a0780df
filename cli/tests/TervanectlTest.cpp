// tervanectl against tervane-sim inside a private network namespace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "RunProcess.h"
#include "SimProcess.h"
#include "TempDir.h"

using namespace tervane::testing;

namespace {

const char kSegment[] =
    "type=A mac=02:00:00:00:00:01 ip=10.0.0.11 mask=255.255.255.0 gateway=10.0.0.1 name=Lobby channel=6 dhcp=1 "
    "format=-1\n"
    "type=S mac=02:00:00:00:00:02 ip=10.0.0.12 mask=255.255.255.0 gateway=10.0.0.1 name=Store channel=0 dhcp=0 "
    "ssid=\"a,b\" format=-2\n"
    "type=R mac=02:00:00:00:00:03 ip=10.0.0.13 mask=255.255.0.0 gateway=10.0.0.1 name=Yard format=base locked=1\n"
    "type=A mac=02:00:00:00:00:04 ip=10.0.0.14 mask=255.255.255.0 gateway=10.0.0.1 name=Other format=-2 "
    "password=secret\n"
    "type=I mac=02:00:00:00:00:05 ip=10.0.0.15 mask=255.255.255.0 gateway=10.0.0.1 name=Mute format=base acks=0\n";

class Tervanectl : public ::testing::Test {
 protected:
  ProcessResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), TERVANECTL_PATH);
    return RunProcess(args, dir_.str());
  }
  TempDir dir_{"tervanectl"};
};

}  // namespace

TEST_F(Tervanectl, DiscoverInEveryFormat) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());

  ProcessResult table = Ctl({"discover", "--wait", "1"});
  ASSERT_EQ(0, table.exitCode) << table.err;
  EXPECT_EQ(
      "TYPE  MAC                IP         MASK           GATEWAY   NAME   SSID  CH    DHCP  INTERFACE\n"
      "A     02:00:00:00:00:01  10.0.0.11  255.255.255.0  10.0.0.1  Lobby        6     1     lo\n"
      "S     02:00:00:00:00:02  10.0.0.12  255.255.255.0  10.0.0.1  Store  a,b   Auto  0     lo\n"
      "R     02:00:00:00:00:03  10.0.0.13  255.255.0.0    10.0.0.1  Yard         Auto        lo\n"
      "I     02:00:00:00:00:05  10.0.0.15  255.255.255.0  10.0.0.1  Mute         Auto        lo\n",
      table.out);
  EXPECT_EQ("", table.err);

  ProcessResult csv = Ctl({"discover", "--wait", "1", "--format", "csv"});
  ASSERT_EQ(0, csv.exitCode) << csv.err;
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "A,02:00:00:00:00:01,10.0.0.11,255.255.255.0,10.0.0.1,Lobby,,6,1,lo\r\n"
      "S,02:00:00:00:00:02,10.0.0.12,255.255.255.0,10.0.0.1,Store,\"a,b\",Auto,0,lo\r\n"
      "R,02:00:00:00:00:03,10.0.0.13,255.255.0.0,10.0.0.1,Yard,,,,lo\r\n"
      "I,02:00:00:00:00:05,10.0.0.15,255.255.255.0,10.0.0.1,Mute,,,,lo\r\n",
      csv.out);

  ProcessResult json = Ctl({"discover", "--wait", "1", "--format", "json", "--password", "secret"});
  ASSERT_EQ(0, json.exitCode) << json.err;
  EXPECT_EQ(
      "[\n    {\n        \"channel\": \"6\",\n        \"dhcp\": \"0\",\n        \"gateway\": \"10.0.0.1\",\n"
      "        \"interface\": \"lo\",\n"
      "        \"ip\": \"10.0.0.14\",\n        \"mac\": \"02:00:00:00:00:04\",\n        \"mask\": \"255.255.255.0\",\n"
      "        \"name\": \"Other\",\n        \"ssid\": \"\",\n        \"type\": \"A\"\n    }\n]\n",
      json.out);

  // --count returns once that many answered, well before the wait.
  const auto started = std::chrono::steady_clock::now();
  ProcessResult counted = Ctl({"discover", "--wait", "60", "--count", "4", "--format", "csv"});
  EXPECT_EQ(0, counted.exitCode) << counted.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60) / 4) << "it did not sit the wait out";
  EXPECT_NE(std::string::npos, counted.out.find("02:00:00:00:00:05"));

  // The password of config.xml in the working directory is the default.
  dir_.Write("config.xml", "<vireo><config><password>secret</password></config></vireo>");
  ProcessResult fromConfig = Ctl({"discover", "--wait", "1", "--format", "csv"});
  ASSERT_EQ(0, fromConfig.exitCode) << fromConfig.err;
  EXPECT_NE(std::string::npos, fromConfig.out.find("02:00:00:00:00:04"));
  EXPECT_EQ(std::string::npos, fromConfig.out.find("02:00:00:00:00:01"));
}

TEST_F(Tervanectl, SetRoundTripShowsInTheNextDiscovery) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult set = Ctl({"set", "02:00:00:00:00:01", "ip=10.0.0.21", "name=Hall", "channel=Auto", "--wait", "2"});
  ASSERT_EQ(0, set.exitCode) << set.err;
  EXPECT_EQ("updated 02:00:00:00:00:01\n", set.out);
  // The address edit turned DHCP off, as in the grid.
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:00:01 ip=10.0.0.21 mask=255.255.255.0 gateway=10.0.0.1 "
                            "name=Hall channel=0 dhcp=0 reboot=1"));

  ProcessResult after = Ctl({"discover", "--wait", "1", "--format", "csv"});
  ASSERT_EQ(0, after.exitCode) << after.err;
  EXPECT_NE(std::string::npos,
            after.out.find("A,02:00:00:00:00:01,10.0.0.21,255.255.255.0,10.0.0.1,Hall,,Auto,0,lo\r\n"))
      << after.out;
}

TEST_F(Tervanectl, EveryFailureExitsWithItsMessage) {
  {
    ProcessResult none = Ctl({"discover", "--wait", "0.3"});
    EXPECT_EQ(3, none.exitCode);
    EXPECT_EQ("", none.out);
    EXPECT_EQ("tervanectl: no device answered (a device with another password stays silent: see --password)\n",
              none.err);
    ProcessResult json = Ctl({"discover", "--wait", "0.3", "--format", "json"});
    EXPECT_EQ(3, json.exitCode);
    EXPECT_EQ("[]\n", json.out);
    dir_.Write("one.csv", "mac,name\r\n02:00:00:00:00:01,Hall\r\n");
    ProcessResult apply = Ctl({"apply", "one.csv", "--wait", "0.3", "--format", "json"});
    EXPECT_EQ(3, apply.exitCode);
    EXPECT_EQ(
        "[\n    {\n        \"line\": 2,\n        \"mac\": \"02:00:00:00:00:01\",\n        \"result\": \"not found\"\n  "
        "  }\n]\n",
        apply.out);
  }
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  dir_.Write("nomac.csv", "ip,name\r\n10.0.0.1,a\r\n");
  dir_.Write("badline.csv", "mac,name\r\n02:00:00:00:00:01,a\r\n,b\r\n");
  dir_.Write("dupcol.csv", "mac,name,NAME\r\n02:00:00:00:00:01,a,b\r\n");
  dir_.Write("latin1.csv", "mac,name\r\n02:00:00:00:00:01,a\r\n02:00:00:00:00:02,Zw\xF6\r\n");
  const Case cases[] = {
      {{"set", "02:00:00:00:00:99", "ip=10.0.0.5", "--wait", "0.5"},
       3,
       "tervanectl: device 02:00:00:00:00:99 not found (4 devices answered; a device with another password stays "
       "silent (see --password))\n"},
      {{"set", "02:00:00:00:00:01", "ip=10.0.0.300", "--wait", "1"},
       2,
       "tervanectl: refused ip: The address not valid\n"},
      {{"set", "02:00:00:00:00:01", "name=a$b", "--wait", "1"},
       2,
       "tervanectl: refused name: The value must not contain '$'\n"},
      {{"set", "02:00:00:00:00:01", "channel=12", "--wait", "1"},
       2,
       "tervanectl: refused channel: a channel is Auto or 1 to 11\n"},
      {{"set", "02:00:00:00:00:01", "name=\xE2\x82\xAC"},
       2,
       "tervanectl: name: a character the devices cannot hold (their text is Latin-1)\n"},
      {{"set", "02:00:00:00:00:01", "name=\xF6"},
       2,
       "tervanectl: name: not UTF-8 text (the command line is read as UTF-8)\n"},
      {{"set", "", "name=x"}, 2, "tervanectl: an empty MAC (see tervanectl set --help)\n"},
      {{"apply", "missing.csv"}, 2, "tervanectl: cannot read missing.csv: No such file or directory\n"},
      {{"apply", "."}, 2, "tervanectl: cannot read .: it is a folder\n"},
      {{"apply", "/dev/zero"}, 2, "tervanectl: cannot read /dev/zero: it is a device, not a regular file\n"},
      {{"apply", "dupcol.csv"},
       2,
       "tervanectl: dupcol.csv: line 1: the column name is named twice (columns 2 and 3)\n"},
      {{"apply", "latin1.csv"},
       2,
       "tervanectl: latin1.csv: line 3: the file is not UTF-8 text (save it as UTF-8; it may be Latin-1 or another "
       "code page)\n"},
      {{"apply", "nomac.csv", "stray.csv"},
       2,
       "tervanectl: unexpected argument stray.csv (apply takes one file; see tervanectl apply --help)\n"},
      {{"discover", "stray"}, 2, "tervanectl: unexpected argument stray (see tervanectl discover --help)\n"},
      {{"doctor", "stray"}, 2, "tervanectl: unexpected argument stray (see tervanectl doctor --help)\n"},
      {{"discover", "--verify"}, 2, "tervanectl: unknown option --verify (see tervanectl discover --help)\n"},
      {{"apply", "--dry-run=1", "nomac.csv"},
       2,
       "tervanectl: --dry-run takes no value (see tervanectl apply --help)\n"},
      {{"discover", "--wait=x"},
       2,
       "tervanectl: --wait needs a number of seconds from 0 to 3600 (see tervanectl discover --help)\n"},
      {{"set", "02:00:00:00:00:01"},
       2,
       "tervanectl: set 02:00:00:00:00:01 names no field to change (to restart the device: tervanectl set "
       "02:00:00:00:00:01 reboot=1)\n"},
      {{"assign", "10.0.0.30", "02:00:00:00:00:0a", "02:00:00:00:00:0A"},
       2,
       "tervanectl: MAC 02:00:00:00:00:0A is named twice\n"},
      {{"help", "frobnicate"}, 2, "tervanectl: unknown command frobnicate (see tervanectl --help)\n"},
      {{"--frobnicate"}, 2, "tervanectl: unknown option --frobnicate (see tervanectl --help)\n"},
      {{"apply", "nomac.csv"}, 2, "tervanectl: nomac.csv: line 1: the header line has no mac column\n"},
      {{"apply", "badline.csv"}, 2, "tervanectl: badline.csv: line 3: no MAC\n"},
      {{"assign", "10.0.0.300", "02:00:00:00:00:01"}, 2, "tervanectl: 10.0.0.300: not an address\n"},
      {{"assign", "10.0.0.30"},
       2,
       "tervanectl: assign needs a first address and at least one MAC (see tervanectl assign --help)\n"},
      {{"set", "02:00:00:00:00:03", "reboot=0", "--wait", "0.5"},
       1,
       "tervanectl: no challenge from 02:00:00:00:00:03: the device did not take the update request\n"},
      {{"set", "02:00:00:00:00:04", "reboot=0", "--wait", "0.5", "--password", "kerbo"},
       3,
       "tervanectl: device 02:00:00:00:00:04 not found (4 devices answered; a device with another password stays "
       "silent (see --password))\n"},
      {{"set", "02:00:00:00:00:02", "colour=red"},
       2,
       "tervanectl: unknown setting colour (ip, mask, gateway, name, channel, dhcp, reboot)\n"},
      {{"frobnicate"}, 2, "tervanectl: unknown command frobnicate (see tervanectl --help)\n"},
      {{"discover", "--format", "xml"},
       2,
       "tervanectl: --format is table, json or csv (see tervanectl discover --help)\n"},
      {{"set"}, 2, "tervanectl: set needs the MAC of a device (see tervanectl set --help)\n"},
      {{"discover", "--interface", "nosuch0"},
       2,
       "tervanectl: unknown interface nosuch0 (this host has: lo) (see tervanectl discover --help)\n"},
      {{"set", "02:00:00:00:00:01", "--interface", "nosuch0"},
       2,
       "tervanectl: unknown interface nosuch0 (this host has: lo) (see tervanectl set --help)\n"},
      {{"discover", "--source-port", "70000"},
       2,
       "tervanectl: --source-port needs a port from 1 to 65535 (see tervanectl discover --help)\n"},
      {{"discover", "--retries", "-1"},
       2,
       "tervanectl: --retries needs a number from 0 to 20 (see tervanectl discover --help)\n"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Ctl(c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
  EXPECT_EQ(0, sim.CountLog("settings ")) << "nothing refused reached a device";
  EXPECT_EQ(1, sim.CountLog("request ")) << "a usage error sends nothing; only the locked device was asked";

  ProcessResult mute = Ctl({"set", "02:00:00:00:00:05", "name=X", "--wait", "0.5"});
  EXPECT_EQ(1, mute.exitCode);
  EXPECT_EQ("tervanectl: no acknowledgement from 02:00:00:00:00:05 in time (is the password right?)\n", mute.err);
  EXPECT_EQ(1, sim.CountLog("response ignored 02:00:00:00:00:05"));

  for (const char* command : {"--help", "discover", "set", "apply", "assign", "doctor"}) {
    std::vector<std::string> args{command};
    if (std::string(command) != "--help") args.push_back("--help");
    ProcessResult help = Ctl(args);
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.out.find("usage: tervanectl")) << command;
    EXPECT_NE(std::string::npos, help.out.find("exit codes: 0 success; 1 at least one device failed")) << command;
    EXPECT_EQ("", help.err);
    // "help CMD" says what "CMD --help" says.
    if (std::string(command) != "--help") {
      EXPECT_EQ(help.out, Ctl({"help", command}).out) << command;
    }
  }
  ProcessResult version = Ctl({"--version"});
  EXPECT_EQ(0, version.exitCode);
  EXPECT_EQ(std::string("tervanectl ") + TERVANE_VERSION + "\n", version.out);
}

namespace {

const char kBulkSegment[] =
    "type=A mac=02:00:00:00:00:01 ip=10.0.0.11 mask=255.255.255.0 gateway=10.0.0.1 name=Lobby channel=6 dhcp=1 "
    "format=-2\n"
    "type=S mac=02:00:00:00:00:02 ip=10.0.0.12 mask=255.255.255.0 gateway=10.0.0.1 name=Store format=base\n"
    "type=R mac=02:00:00:00:00:03 ip=10.0.0.13 mask=255.255.255.0 gateway=10.0.0.1 name=Yard format=-1 locked=1\n"
    "type=I mac=02:00:00:00:00:05 ip=10.0.0.15 mask=255.255.255.0 gateway=10.0.0.1 name=Mute format=-1 acks=0\n"
    "type=A mac=02:00:00:00:00:06 ip=10.0.0.16 mask=255.255.255.0 gateway=10.0.0.1 name=Stub format=-2 applies=0\n"
    "type=A mac=02:00:00:00:00:07 ip=10.0.0.21 mask=255.255.255.0 gateway=10.0.0.1 name=\"\x1B[31mRed\x07\x9B"
    "2J\"\n";

// No control character reaches the terminal: C0 (but line ends), DEL, and C1 as UTF-8.
bool HasControl(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) return true;
    // A C1 byte printed raw, after ASCII rather than after a UTF-8 lead byte.
    if (c >= 0x80 && c <= 0x9F && (i == 0 || static_cast<unsigned char>(utf8[i - 1]) < 0x80)) return true;
  }
  return false;
}

}  // namespace

TEST_F(Tervanectl, ApplyGivesOneResultPerLine) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kBulkSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  // An export edited in a spreadsheet: extra columns, an empty cell, quotes, UTF-8.
  const std::string plan =
      "type,mac,ip,name,ssid,channel,dhcp\r\n"
      "A,02:00:00:00:00:01,10.0.0.31,\"Hall, east\",x,Auto,\r\n"
      "S,02:00:00:00:00:02,,Zw\xC3\xB6,,,\r\n"
      "R,02:00:00:00:00:03,10.0.0.33,,,,\r\n"
      "I,02:00:00:00:00:05,,Quiet,,,\r\n"
      "A,02:00:00:00:00:06,10.0.0.36,,,,\r\n";
  dir_.Write("plan.csv", plan + "A,02:00:00:00:00:01,,,,,,\r\n");
  ProcessResult dup = Ctl({"apply", "plan.csv", "--wait", "1"});
  EXPECT_EQ(2, dup.exitCode);
  EXPECT_EQ("tervanectl: plan.csv: line 7: MAC 02:00:00:00:00:01 is already on line 2\n", dup.err);
  EXPECT_EQ(0, sim.CountLog("request "));

  dir_.Write("plan.csv", plan + "A,02:00:00:00:00:07,,,,12,\r\n");
  ProcessResult dry = Ctl({"apply", "plan.csv", "--dry-run", "--wait", "1", "--format", "csv"});
  EXPECT_EQ(1, dry.exitCode) << dry.err;
  EXPECT_EQ(
      "line,mac,result\r\n"
      "2,02:00:00:00:00:01,\"would send ip=10.0.0.31 mask=255.255.255.0 gateway=10.0.0.1 name=Hall, east channel=Auto "
      "dhcp=0 reboot=1\"\r\n"
      "3,02:00:00:00:00:02,would send ip=10.0.0.12 mask=255.255.255.0 gateway=10.0.0.1 name=Zw\xC3\xB6 channel=Auto "
      "dhcp= "
      "reboot=1\r\n"
      "4,02:00:00:00:00:03,would send ip=10.0.0.33 mask=255.255.255.0 gateway=10.0.0.1 name=Yard channel=6 dhcp=0 "
      "reboot=1\r\n"
      "5,02:00:00:00:00:05,would send ip=10.0.0.15 mask=255.255.255.0 gateway=10.0.0.1 name=Quiet channel=6 dhcp=0 "
      "reboot=1\r\n"
      "6,02:00:00:00:00:06,would send ip=10.0.0.36 mask=255.255.255.0 gateway=10.0.0.1 name=Stub channel=6 dhcp=0 "
      "reboot=1\r\n"
      "7,02:00:00:00:00:07,refused: channel: a channel is Auto or 1 to 11\r\n",
      dry.out);
  EXPECT_EQ(0, sim.CountLog("request ")) << "a dry run sends nothing but the probe";

  ProcessResult apply = Ctl({"apply", "plan.csv", "--verify", "--wait", "1"});
  EXPECT_EQ(1, apply.exitCode) << apply.err;
  EXPECT_EQ(
      "LINE  MAC                RESULT\n"
      "2     02:00:00:00:00:01  verified\n"
      "3     02:00:00:00:00:02  verified\n"
      "4     02:00:00:00:00:03  no answer\n"
      "5     02:00:00:00:00:05  no answer\n"
      "6     02:00:00:00:00:06  not verified: ip\n"
      "7     02:00:00:00:00:07  refused: channel: a channel is Auto or 1 to 11\n",
      apply.out);
  EXPECT_EQ("", apply.err);
  // One push: a request to every device the file changes, none to the refused one.
  EXPECT_EQ(5, sim.CountLog("request "));
  EXPECT_EQ(0, sim.CountLog("request 02:00:00:00:00:07"));
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:00:01 ip=10.0.0.31 mask=255.255.255.0 gateway=10.0.0.1 "
                            "name=Hall, east channel=0 dhcp=0 reboot=1"));
  // "Zwö" reaches the device as three bytes.
  // A base-format device is sent no channel or DHCP it never reported.
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:00:02 ip=10.0.0.12 mask=255.255.255.0 gateway=10.0.0.1 "
                            "name=Zw\xF6 channel= dhcp= reboot=1"));
  EXPECT_EQ(1, sim.CountLog("settings ignored 02:00:00:00:00:06"));

  // Without --verify an acknowledgement is success; a missing device is exit 3.
  dir_.Write("two.csv", "mac,name\n02:00:00:00:00:01,Again\n02:00:00:00:00:99,Ghost\n");
  ProcessResult missing = Ctl({"apply", "two.csv", "--wait", "1", "--format", "json"});
  EXPECT_EQ(3, missing.exitCode) << missing.err;
  EXPECT_NE(std::string::npos, missing.out.find("\"result\": \"ok\"")) << missing.out;
  EXPECT_NE(std::string::npos, missing.out.find("\"result\": \"not found\"")) << missing.out;

  ProcessResult stub = Ctl({"set", "02:00:00:00:00:06", "name=New", "--verify", "--wait", "1"});
  EXPECT_EQ(1, stub.exitCode);
  EXPECT_EQ("tervanectl: not verified: 02:00:00:00:00:06 reports other values for name\n", stub.err);
  ProcessResult good = Ctl({"set", "02:00:00:00:00:01", "name=Verified", "--verify", "--wait", "1"});
  EXPECT_EQ(0, good.exitCode) << good.err;
  EXPECT_EQ("verified 02:00:00:00:00:01\n", good.out);
}

TEST_F(Tervanectl, DeviceTextIsSafeOnATerminalAndExactInData) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kBulkSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult table = Ctl({"discover", "--wait", "1", "--count", "6"});
  ASSERT_EQ(0, table.exitCode) << table.err;
  EXPECT_NE(std::string::npos, table.out.find("?[31mRed??2J"));
  EXPECT_FALSE(HasControl(table.out));
  // CSV to a pipe and JSON carry the device's bytes (Latin-1 as UTF-8); JSON escapes every control.
  ProcessResult csv = Ctl({"discover", "--wait", "1", "--count", "6", "--format", "csv"});
  ASSERT_EQ(0, csv.exitCode) << csv.err;
  EXPECT_NE(std::string::npos, csv.out.find(",\x1B[31mRed\x07\xC2\x9B"
                                            "2J,"))
      << csv.out;
  ProcessResult json = Ctl({"discover", "--wait", "1", "--count", "6", "--format", "json"});
  EXPECT_NE(std::string::npos, json.out.find("\"\\u001B[31mRed\\u0007\\u009B2J\"")) << json.out;
  EXPECT_FALSE(HasControl(json.out));
  // On a terminal CSV shows controls as '?', as the table does.
  // script(1) gives the command a terminal; its own standard input must be open.
  ProcessResult tty = RunProcess({"/bin/sh", "-c",
                                  "exec /usr/bin/script -qec '" + std::string(TERVANECTL_PATH) +
                                      " discover --wait 1 --count 6 --format csv' /dev/null </dev/null"},
                                 dir_.str());
  ASSERT_EQ(0, tty.exitCode) << tty.err << tty.out;
  EXPECT_NE(std::string::npos, tty.out.find(",?[31mRed??2J,")) << tty.out;
  EXPECT_FALSE(HasControl(tty.out));
  dir_.Write("red.csv", "mac,name\r\n02:00:00:00:00:07,Blue\r\n");
  ProcessResult dry = Ctl({"apply", "red.csv", "--dry-run", "--wait", "1"});
  EXPECT_EQ(0, dry.exitCode) << dry.err;
  EXPECT_NE(std::string::npos, dry.out.find("name=Blue")) << dry.out;
  EXPECT_FALSE(HasControl(dry.out));
}

TEST_F(Tervanectl, AnExportAppliedBackSendsNothingAndOneEditSendsOne) {
  // Beside them a device whose own values the checks would refuse as new ones
  // (a channel past 11, a name past 32 characters): unchanged, they are its own.
  const std::string segment = std::string(kBulkSegment) +
                              "type=A mac=02:00:00:00:00:08 ip=10.0.0.28 mask=255.255.255.0 gateway=10.0.0.1 "
                              "name=ANameOfThirtySixCharactersForTheTest channel=13 dhcp=0 format=-2\n";
  SimProcess sim({"--devices", dir_.Write("segment.txt", segment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult exported = Ctl({"discover", "--wait", "1", "--count", "7", "--format", "csv"});
  ASSERT_EQ(0, exported.exitCode) << exported.err;
  dir_.Write("site.csv", exported.out);
  ProcessResult same = Ctl({"apply", "site.csv", "--wait", "1", "--format", "csv"});
  EXPECT_EQ(0, same.exitCode) << same.err;
  EXPECT_EQ(7, static_cast<int>(std::count(same.out.begin(), same.out.end(), '\n')) - 1) << same.out;
  EXPECT_EQ(7u, [&] {
    std::size_t n = 0;
    for (std::size_t at = same.out.find(",unchanged\r\n"); at != std::string::npos;
         at = same.out.find(",unchanged\r\n", at + 1))
      ++n;
    return n;
  }()) << same.out;
  EXPECT_EQ(0, sim.CountLog("request ")) << "nothing is sent, so nothing reboots";

  // One line edited (CR-only line ends, as an old editor writes): one device is sent.
  std::string edited = exported.out;
  const std::string lobby = ",Lobby,";
  edited.replace(edited.find(lobby), lobby.size(), ",Hall,");
  for (std::size_t at = edited.find("\r\n"); at != std::string::npos; at = edited.find("\r\n", at))
    edited.erase(at + 1, 1);
  dir_.Write("site.csv", edited);
  ProcessResult one = Ctl({"apply", "site.csv", "--wait", "1", "--verify"});
  EXPECT_EQ(0, one.exitCode) << one.err << one.out;
  EXPECT_NE(std::string::npos, one.out.find("02:00:00:00:00:01  verified")) << one.out;
  EXPECT_EQ(1, sim.CountLog("request ")) << one.out;
  EXPECT_EQ(1, sim.CountLog("request 02:00:00:00:00:01"));

  // The other devices' text is byte for byte as it was, control characters included.
  ProcessResult after = Ctl({"discover", "--wait", "1", "--count", "7", "--format", "csv"});
  std::string expected = exported.out;
  expected.replace(expected.find(lobby), lobby.size(), ",Hall,");
  EXPECT_EQ(expected, after.out);

  // --force sends the unchanged lines too; --dry-run shows the same decision.
  dir_.Write("red.csv",
             "mac,name,reboot\r\n02:00:00:00:00:07,\x1B[31mRed\x07\xC2\x9B"
             "2J,1\r\n");
  ProcessResult dry = Ctl({"apply", "red.csv", "--dry-run", "--wait", "1", "--format", "csv"});
  EXPECT_EQ("line,mac,result\r\n2,02:00:00:00:00:07,unchanged\r\n", dry.out);
  ProcessResult forced = Ctl({"apply", "red.csv", "--force", "--wait", "1", "--format", "csv"});
  EXPECT_EQ("line,mac,result\r\n2,02:00:00:00:00:07,ok\r\n", forced.out) << forced.err;
  EXPECT_EQ(1, sim.CountLog("request 02:00:00:00:00:07"));
}

TEST_F(Tervanectl, ASendThatFailsIsExitFour) {
  // A namespace of its own with loopback down: every send fails (ENETUNREACH).
  ProcessResult r = RunProcess({"/usr/bin/unshare", "-n", TERVANECTL_PATH, "discover", "--wait", "0.3"}, dir_.str());
  if (r.exitCode == -1 || r.exitCode == 127 || r.err.find("unshare:") == 0) GTEST_SKIP() << "no namespace: " << r.err;
  EXPECT_EQ(4, r.exitCode) << r.err;
  EXPECT_EQ("tervanectl: nothing could be sent: Network is unreachable (tervanectl doctor tells more)\n", r.err);
}

TEST_F(Tervanectl, AssignSkipsAddressesInUseAndTheHostsOwn) {
  // The host holds 10.0.0.23 in this namespace; device 07 has 10.0.0.21.
  ASSERT_EQ(0, std::system("ip addr add 10.0.0.23/32 dev lo"));
  SimProcess sim({"--devices", dir_.Write("segment.txt", kBulkSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult r =
      Ctl({"assign", "10.0.0.20", "--mask", "255.255.255.0", "--gateway", "10.0.0.24", "--wait", "1", "--verify",
           "02:00:00:00:00:02", "02:00:00:00:00:01", "02:00:00:00:00:99", "02:00:00:00:00:06"});
  EXPECT_EQ(3, r.exitCode) << r.err;
  EXPECT_EQ(
      "MAC                OLD        NEW        SKIPPED\n"
      "02:00:00:00:00:02  10.0.0.12  10.0.0.20  -\n"
      "02:00:00:00:00:01  10.0.0.11  10.0.0.22  10.0.0.21\n"
      "02:00:00:00:00:99  -          -          not found\n"
      "02:00:00:00:00:06  10.0.0.16  10.0.0.25  10.0.0.23 10.0.0.24\n"
      "\n"
      "MAC                RESULT\n"
      "02:00:00:00:00:02  verified\n"
      "02:00:00:00:00:01  verified\n"
      "02:00:00:00:00:99  not found\n"
      "02:00:00:00:00:06  not verified: ip, gateway\n",
      r.out);
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:00:01 ip=10.0.0.22 mask=255.255.255.0 gateway=10.0.0.24 "
                            "name=Lobby channel=6 dhcp=0 reboot=1"));
}

// An address given is a fixed one: a device on DHCP that keeps its address
// still has DHCP turned off; one that reports no DHCP is left alone.
TEST_F(Tervanectl, AssignTurnsDhcpOffWhereTheAddressStays) {
  SimProcess sim({"--devices",
                  dir_.Write("segment.txt",
                             "type=A mac=02:00:00:00:00:01 ip=10.0.0.13 mask=255.255.255.0 gateway=10.0.0.1 "
                             "name=Lobby channel=6 dhcp=1 format=-2\n"
                             "type=S mac=02:00:00:00:00:02 ip=10.0.0.14 mask=255.255.255.0 gateway=10.0.0.1 "
                             "name=Store format=base\n"),
                  "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult r = Ctl({"assign", "10.0.0.13", "--wait", "1", "--verify", "02:00:00:00:00:01", "02:00:00:00:00:02"});
  EXPECT_EQ(0, r.exitCode) << r.err << r.out;
  EXPECT_NE(std::string::npos, r.out.find("02:00:00:00:00:01  verified")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("02:00:00:00:00:02  unchanged")) << r.out;
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:00:01 ip=10.0.0.13 mask=255.255.255.0 gateway=10.0.0.1 "
                            "name=Lobby channel=6 dhcp=0 reboot=1"));
  EXPECT_EQ(0, sim.CountLog("request 02:00:00:00:00:02"));
}

TEST_F(Tervanectl, OneProbePerDiscoveryOnAOneInterfaceHostFromTheSourcePortAsked) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult plain = Ctl({"discover", "--wait", "1", "--format", "csv"});
  ASSERT_EQ(0, plain.exitCode) << plain.err;
  EXPECT_EQ(1, sim.CountLog("probe from port")) << "no reply was lost, so no probe was repeated";

  ProcessResult fixed =
      Ctl({"discover", "--wait", "1", "--source-port", "40123", "--retries", "2", "--interface", "lo"});
  ASSERT_EQ(0, fixed.exitCode) << fixed.err;
  EXPECT_EQ(3, sim.CountLog("probe from port 40123")) << "two retries on request";
  EXPECT_EQ(4, sim.CountLog("probe from port"));
  EXPECT_EQ(5u, std::count(fixed.out.begin(), fixed.out.end(), '\n')) << "each device once:\n" << fixed.out;

  // Every retry asked for goes out within the default wait; a wait too short
  // for them is stretched, and said so.
  ProcessResult five = Ctl({"discover", "--source-port", "40124", "--retries", "5", "--format", "csv"});
  ASSERT_EQ(0, five.exitCode) << five.err;
  EXPECT_EQ(6, sim.CountLog("probe from port 40124")) << "1 + 5 probes";
  EXPECT_EQ("", five.err);
  ProcessResult stretched = Ctl({"discover", "--wait", "0.2", "--source-port", "40125", "--retries", "5"});
  ASSERT_EQ(0, stretched.exitCode) << stretched.err;
  EXPECT_EQ(6, sim.CountLog("probe from port 40125"));
  EXPECT_NE(std::string::npos, stretched.err.find("long enough for 6 probes")) << stretched.err;
}

TEST_F(Tervanectl, EveryPasswordFindsItsDevicesAndEachIsPushedWithItsOwn) {
  const char segment[] =
      "type=A mac=02:00:00:00:07:01 ip=10.0.7.1 name=Default format=-1\n"
      "type=S mac=02:00:00:00:07:02 ip=10.0.7.2 name=Short format=-1 password=ab\n"
      "type=R mac=02:00:00:00:07:03 ip=10.0.7.3 name=Long format=-2 password=\"a much longer password\"\n"
      "type=A mac=02:00:00:00:07:04 ip=10.0.7.4 name=Unknown format=-1 password=nobody\n"
      "type=A mac=02:00:00:00:07:05 ip=10.0.7.5 name=Umlaut format=-1 password=Gr\xFCn\n";
  SimProcess sim({"--devices", dir_.Write("mixed.txt", segment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  const std::string file = dir_.Write("passwords", "a much longer password\n");
  ASSERT_EQ(0, ::chmod(file.c_str(), 0600));

  // One discovery: each password probes from a port of its own, N and N+1 and N+2.
  ProcessResult found = Ctl({"discover", "--wait", "1", "--format", "csv", "--source-port", "40100", "--password",
                             "kerbo", "--password=ab", "--password-file", file});
  ASSERT_EQ(0, found.exitCode) << found.err;
  EXPECT_EQ("", found.err);
  for (const char* mac : {"02:00:00:00:07:01", "02:00:00:00:07:02", "02:00:00:00:07:03"})
    EXPECT_NE(std::string::npos, found.out.find(mac)) << mac;
  EXPECT_EQ(std::string::npos, found.out.find("02:00:00:00:07:04")) << "a password nobody gave";
  for (const char* port : {"40100", "40101", "40102"})
    EXPECT_EQ(1, sim.CountLog(std::string("probe from port ") + port)) << port;

  // A push goes out under the key of the password the device answered to.
  for (const char* mac : {"02:00:00:00:07:02", "02:00:00:00:07:03"}) {
    ProcessResult set = Ctl({"set", mac, "name=Renamed", "reboot=0", "--verify", "--password", "kerbo", "--password",
                             "ab", "--password-file", file});
    EXPECT_EQ(0, set.exitCode) << mac << ": " << set.err;
    EXPECT_EQ(std::string("verified ") + mac + "\n", set.out);
    EXPECT_EQ(1, sim.CountLog(std::string("response ok ") + mac)) << mac;
  }
  EXPECT_EQ(0, sim.CountLog("response bad")) << "a challenge answered under another password's key";

  // A password file others may read still works, with a warning.
  ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
  ProcessResult warned = Ctl({"discover", "--wait", "1", "--format", "csv", "--password-file", file});
  EXPECT_EQ(0, warned.exitCode) << warned.err;
  EXPECT_NE(std::string::npos, warned.err.find("warning:")) << warned.err;
  EXPECT_NE(std::string::npos, warned.out.find("02:00:00:00:07:03"));
  ProcessResult missing = Ctl({"discover", "--password-file", dir_.file("none")});
  EXPECT_EQ(2, missing.exitCode);
  EXPECT_NE(std::string::npos, missing.err.find("No such file or directory")) << missing.err;

  // A password typed as UTF-8 text is the Latin-1 one the devices (and Tervane) hold.
  ProcessResult umlaut = Ctl({"discover", "--wait", "1", "--format", "csv", "--password", "Gr\xC3\xBCn"});
  EXPECT_EQ(0, umlaut.exitCode) << umlaut.err;
  EXPECT_NE(std::string::npos, umlaut.out.find("02:00:00:00:07:05")) << umlaut.out;
  ProcessResult euro = Ctl({"discover", "--password", "\xE2\x82\xAC"});
  EXPECT_EQ(2, euro.exitCode);
  EXPECT_NE(std::string::npos, euro.err.find("--password: a character the devices cannot hold")) << euro.err;
}
