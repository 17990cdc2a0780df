/*
 * Tests the CSV reader and writer, the apply-file reader, the edit path through ApplyValues,
 * CheckValues, EditForDevice and DifferingFields, the Latin-1 helpers and the address planner.
 * Most tests loop over a table of cases, name the input in each failure message and compare
 * against literal expected values. Within a test, one output vector is reused across cases,
 * because ReadApplyFile clears it on each call.
 */
#include <gtest/gtest.h>

#include "AddressPlan.h"
#include "ApplyPlan.h"
#include "CAPinfo.h"
#include "DeviceColumns.h"
#include "DeviceCsv.h"
#include "DeviceText.h"
#include "PushEngine.h"

using namespace tervane;
using namespace tervane::provisioning;

namespace {

using Cells = std::vector<std::vector<std::string>>;

// Drops the line numbers, so that cells and lines are compared separately.
Cells CellsOf(const std::vector<CsvRecord>& records) {
  Cells out;
  for (const auto& r : records) out.push_back(r.cells);
  return out;
}

}  // namespace

TEST(Csv, ReadsWhatRfc4180Writes) {
  struct Case {
    const char* text;
    Cells cells;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,,\r\n,,\r\n", {{"a", "", ""}, {"", "", ""}}, {1, 2}},
      {"\"x,y\",\"say \"\"hi\"\"\"\r\n", {{"x,y", "say \"hi\""}}, {1}},
      {"\"two\r\nlines\",b\r\nnext\r\n", {{"two\r\nlines", "b"}, {"next"}}, {1, 3}},
      {"\r\n\r\na\r\n\nb\r\n", {{"a"}, {"b"}}, {3, 5}},
      {"\xEF\xBB\xBFmac\r\n", {{"mac"}}, {1}},
      {"a\r", {{"a"}}, {1}},
      // Old Mac files end their lines with a CR alone.
      {"mac,ip\r02:01,1.2.3.4\r\r02:02,\"x\ry\"\r",
       {{"mac", "ip"}, {"02:01", "1.2.3.4"}, {"02:02", "x\ry"}},
       {1, 2, 4}},
      {"\"\"", {{""}}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<CsvRecord> records;
    CsvError error;
    ASSERT_TRUE(ParseCsv(c.text, records, error)) << c.text << ": " << error.message;
    EXPECT_EQ(c.cells, CellsOf(records)) << c.text;
    std::vector<int> lines;
    for (const auto& r : records) lines.push_back(r.line);
    EXPECT_EQ(c.lines, lines) << c.text;
  }
  // An open quote is reported on the line where it opened, 2, not at the end of the text; text
  // after a closing quote is reported on its own line, 3.
  for (auto [text, line] : {std::pair{"a\r\n\"open,b\r\nc\r\n", 2}, std::pair{"a\r\nb\r\n\"x\"y,z\r\n", 3}}) {
    std::vector<CsvRecord> records;
    CsvError error;
    EXPECT_FALSE(ParseCsv(text, records, error)) << text;
    EXPECT_EQ(line, error.line) << text;
  }
  const std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "two\nlines", ""};
  // Only fields holding a comma, a quote or a line break are quoted; the empty last field leaves a
  // trailing comma before CR LF.
  EXPECT_EQ("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n", CsvLine(fields));
  std::vector<CsvRecord> back;
  CsvError error;
  ASSERT_TRUE(ParseCsv(CsvLine(fields), back, error));
  EXPECT_EQ(Cells{fields}, CellsOf(back));
}

TEST(ApplyFile, TakesTheSettableColumnsAndNamesTheLineOfAFault) {
  std::vector<ApplyLine> lines;
  CsvError error;
  // Header names match in any letter case, type, ssid and interface are ignored, and the UTF-8 ö
  // in "Zw\xC3\xB6" comes back as the single byte F6.
  ASSERT_TRUE(
      ReadApplyFile("type,MAC,ssid,reboot,Name,dhcp,ip,interface\r\n"
                    "A,02:00:00:00:00:01,x,0,Zw\xC3\xB6,1,10.0.0.5,eth0\r\n"
                    "S,02:00:00:00:00:02,,,,,,\r\n"
                    "S,02:00:00:00:00:03\r\n",
                    lines, error))
      << error.message;
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(2, lines[0].line);
  EXPECT_EQ("02:00:00:00:00:01", lines[0].mac);
  // Devices' text is Latin-1; DHCP and Reboot go after the address they follow.
  std::vector<std::pair<int, std::string>> values;
  for (const auto& v : lines[0].values) values.emplace_back(v.column, v.value);
  // The settable columns arrive as reboot, name, dhcp, ip; the partition moves name and ip ahead
  // and keeps reboot before dhcp.
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                {kColDevName, "Zw\xF6"}, {kColIp, "10.0.0.5"}, {kColReboot, "0"}, {kColDhcp, "1"}}),
            values);
  EXPECT_TRUE(lines[1].values.empty());
  EXPECT_TRUE(lines[2].values.empty());

  // Records of blank cells name no device, wherever they stand; the lines counted stay the file's.
  struct Blank {
    const char* text;
    std::vector<int> lines;  // the lines read as devices
  };
  const Blank blank[] = {
      {"mac,ip,name\r\n02:01,1.2.3.4,a\r\n,,\r\n,,\r\n", {2}},
      {"mac,ip,name\r\n,,\r\n \t, ,\r\n02:01,,\r\n", {4}},
      {"mac,ip\r\n\"\",\"\"\r\n,\r\n", {}},
      {"mac,ip\r\n02:01,1.2.3.4\r\n,\r\n02:02,1.2.3.5\r\n", {2, 4}},
  };
  for (const Blank& b : blank) {
    ASSERT_TRUE(ReadApplyFile(b.text, lines, error)) << b.text << ": " << error.message;
    std::vector<int> read;
    for (const ApplyLine& l : lines) read.push_back(l.line);
    EXPECT_EQ(b.lines, read) << b.text;
  }

  struct Bad {
    const char* text;
    int line;
    std::string message;
  };
  const Bad bad[] = {
      {"ip,name\r\n10.0.0.1,a\r\n", 1, "the header line has no mac column"},
      {"", 1, "the file is empty; it needs a header line with a mac column"},
      {"mac,ip\r\n02:01,10.0.0.1\r\n,10.0.0.2\r\n", 3, "no MAC"},
      {"mac,ip,name\r\n02:01,,\r\n,,\r\n , ,x\r\n", 4, "no MAC"},
      {"mac,ip\r\n02:01,1.2.3.4\r\n\r\n02:01,1.2.3.5\r\n", 4, "MAC 02:01 is already on line 2"},
      {"mac,name\r\n02:01,\xE2\x82\xAC\r\n", 2, "name: a character the devices cannot hold (their text is Latin-1)"},
      {"mac,name\r\n02:01,\"open\r\n", 2, "a quoted field is not closed"},
      {"mac\r\n02:01\r\n02:\xE2\x82\xAC\r\n", 3, "mac: a character the devices cannot hold (their text is Latin-1)"},
      // One device however its MAC is written.
      {"mac,ip\r\n02:0a,1.2.3.4\r\n 02:0A ,1.2.3.5\r\n", 3, "MAC 02:0A is already on line 2"},
      {"mac,name,NAME\r\n02:01,a,b\r\n", 1, "the column name is named twice (columns 2 and 3)"},
      {"MAC,ip,Mac\r\n02:01,a,b\r\n", 1, "the column mac is named twice (columns 1 and 3)"},
      // Latin-1 (or any text that is not UTF-8) is named as such, with its line, CR-only ends counted.
      {"mac,name\r02:01,ok\r02:02,Zw\xF6\r", 3,
       "the file is not UTF-8 text (save it as UTF-8; it may be Latin-1 or another code page)"},
      {"mac,name\n02:01,\xED\xA0\x80\n", 2,
       "the file is not UTF-8 text (save it as UTF-8; it may be Latin-1 or another code page)"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ReadApplyFile(b.text, lines, error)) << b.text;
    EXPECT_EQ(b.line, error.line) << b.text;
    EXPECT_EQ(b.message, error.message) << b.text;
  }
}

TEST(Csv, FormulaGuardReadsBackToTheTextWritten) {
  // "'" becomes "''" and reads back as "'", because a quote after the guard is itself a guarded
  // start; "a=b" is left alone, since only the first character counts.
  for (const char* text : {"=1+1", "+x", "-AP-", "@sum", "\tx", "\rx", "'", "'=x", "''", "plain", "", "a=b", "'abc"}) {
    EXPECT_EQ(text, FromSpreadsheetSafe(SpreadsheetSafe(text))) << text;
  }
  EXPECT_EQ("'=1+1", SpreadsheetSafe("=1+1"));
  EXPECT_EQ("'-AP-", SpreadsheetSafe("-AP-"));
  EXPECT_EQ("''x", SpreadsheetSafe("'x"));
  EXPECT_EQ("plain", SpreadsheetSafe("plain"));
  // A hand-written cell keeps a quote that guards nothing.
  EXPECT_EQ("'abc", FromSpreadsheetSafe("'abc"));

  // The device list guards its cells, and an apply file reads them back.
  CAPinfo d;
  d.type = 'A';
  d.mac = "=02:01";
  d.devName = "-AP-";
  const std::string csv = FormatCsv({RowOf(d)});
  EXPECT_NE(std::string::npos, csv.find("A,'=02:01,,,,'-AP-,")) << csv;
  std::vector<ApplyLine> lines;
  CsvError error;
  ASSERT_TRUE(ReadApplyFile(csv, lines, error)) << error.message;
  ASSERT_EQ(1u, lines.size());
  // The guard is stripped from the MAC and from the name, which is the first of the two values
  // read back.
  EXPECT_EQ("=02:01", lines[0].mac);
  ASSERT_EQ(2u, lines[0].values.size());
  EXPECT_EQ("-AP-", lines[0].values[0].value);
}

TEST(ApplyFile, ALineThatChangesNothingIsNoEditWhateverItsForm) {
  CAPinfo device;
  device.format = ReplyFormat::WithChannel;
  device.mac = "02:01";
  device.ip = "10.0.0.1";
  device.mask = "255.255.255.0";
  device.gateway = "10.0.0.254";
  // The unchanged name is dropped before editing, so these escape and bell bytes are never
  // checked.
  device.devName = "E\x1B[31mRED\x07$";  // text the edit rules would refuse, as the device holds it
  device.channel = "0";
  device.dhcp = "1";
  struct Case {
    const char* what;
    std::vector<FieldValue> values;
    bool changes;
    std::string refusal;
  };
  // Channel "Auto" matches the device's "0" in this format. Reboot alone is stored, but
  // SettingsDiffer ignores it, so it changes nothing. In the last case the unchanged ip is dropped
  // and the refused mask leaves changes false.
  const Case cases[] = {
      {"the device's own values",
       {{kColIp, "10.0.0.1"}, {kColDevName, device.devName}, {kColChannel, "Auto"}, {kColDhcp, "1"}},
       false,
       ""},
      {"reboot alone", {{kColReboot, "1"}}, false, ""},
      {"a new name", {{kColDevName, "Hall"}}, true, ""},
      {"a new channel", {{kColChannel, "6"}}, true, ""},
      {"DHCP off", {{kColDhcp, "0"}}, true, ""},
      {"a refused value with an unchanged one",
       {{kColIp, "10.0.0.1"}, {kColMask, "1.2.3"}},
       false,
       "mask: The address not valid"},
  };
  for (const Case& c : cases) {
    const DeviceEdit edit = EditForDevice(device, c.values);
    EXPECT_EQ(c.changes, edit.changes) << c.what;
    EXPECT_EQ(c.refusal, edit.refusal) << c.what;
  }
  // A new address turns DHCP off, as in the grid.
  const DeviceEdit moved = EditForDevice(device, {{kColIp, "10.0.0.2"}});
  EXPECT_TRUE(moved.changes);
  EXPECT_EQ("0", moved.edited.dhcp);
  // A device that reports no channel cannot be said to have "Auto".
  CAPinfo base = device;
  base.format = ReplyFormat::Base;
  base.channel = "";
  base.dhcp = "";
  // In the base format the empty channel and "Auto" are compared as plain text, so Auto is an
  // edit; the unchanged ip is dropped and leaves no change.
  EXPECT_TRUE(EditForDevice(base, {{kColChannel, "Auto"}}).changes);
  EXPECT_FALSE(EditForDevice(base, {{kColIp, "10.0.0.1"}}).changes);
}

TEST(ApplyFile, ValuesGoThroughTheEditRuleAllOrNothing) {
  CAPinfo r;
  r.mac = "m";
  r.ip = "10.0.0.1";
  r.devName = "Old";
  r.dhcp = "1";
  // The name is stored on the copy before the ip is refused, yet r keeps "Old" and modified stays
  // 0.
  EXPECT_EQ("ip: The address not valid", ApplyValues(r, {{kColDevName, "New"}, {kColIp, "10.0.0.300"}}));
  EXPECT_EQ("Old", r.devName);
  EXPECT_EQ(0, r.modified);
  EXPECT_EQ("name: a name has 1 to 32 characters", CheckValues({{kColDevName, std::string(33, 'x')}}));
  // 32 characters pass and 33 fail; each ö here is one Latin-1 byte.
  EXPECT_EQ("", CheckValues({{kColDevName, std::string(32, '\xF6')}}));
  EXPECT_EQ("channel: a channel is Auto or 1 to 11", CheckValues({{kColChannel, "12"}}));

  EXPECT_EQ("", ApplyValues(r, {{kColIp, "10.0.0.2"}}));
  EXPECT_EQ("10.0.0.2", r.ip);
  EXPECT_EQ("0", r.dhcp) << "a changed address turns DHCP off, as in the grid";
  EXPECT_EQ(1, r.modified);

  CAPinfo reported = r;
  // A record compared with its own values differs in nothing.
  EXPECT_TRUE(DifferingFields(r, reported.Values(), reported.format).empty());
  reported.ip = "10.0.0.1";
  reported.devName = "Other";
  // A base-format reply says nothing about channel and DHCP, whatever the record holds.
  reported.format = ReplyFormat::Base;
  reported.channel = "9";
  reported.dhcp = "";
  // ip and name differ; the base format ignores channel 9 and the empty DHCP.
  EXPECT_EQ((std::vector<std::string>{"ip", "name"}), DifferingFields(r, reported.Values(), reported.format));
  // A reply that carries them is held to them, an empty channel included.
  reported.format = ReplyFormat::WithChannel;
  r.channel = "6";
  reported.channel = "";
  // With the channel-carrying format, channel 6 against "" and DHCP "0" against "" both count.
  EXPECT_EQ((std::vector<std::string>{"ip", "name", "channel", "dhcp"}),
            DifferingFields(r, reported.Values(), reported.format));
  r.channel = "";
  CAPinfo autoChannel = r;
  autoChannel.channel = "Auto";
  reported = r;
  reported.channel = "0";
  // Auto on one side and 0 on the other count as the same channel.
  EXPECT_TRUE(DifferingFields(autoChannel, reported.Values(), reported.format).empty());
}

TEST(DeviceText, Latin1InUtf8OutAndNoControlCharacters) {
  EXPECT_EQ(std::optional<std::string>("Zw\xF6"), Latin1FromUtf8("Zw\xC3\xB6"));
  EXPECT_EQ(3u, Latin1FromUtf8("Zw\xC3\xB6")->size());
  EXPECT_EQ(std::nullopt, Latin1FromUtf8("\xE2\x82\xAC"));  // the euro sign
  EXPECT_EQ(std::nullopt, Latin1FromUtf8("\xF6"));          // Latin-1, not UTF-8
  EXPECT_EQ(std::nullopt, Latin1FromUtf8("\xC3"));
  // C1 is neither C2 nor C3, so the overlong form is refused.
  EXPECT_EQ(std::nullopt, Latin1FromUtf8("\xC1\x81"));  // an overlong 'A'
  EXPECT_EQ(std::nullopt, FirstNonUtf8("Zw\xC3\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  // F6 is above F4 and starts no sequence, so its offset 2 comes back; below, F4 90 exceeds 8F,
  // which would reach beyond U+10FFFF.
  EXPECT_EQ(std::optional<std::size_t>(2), FirstNonUtf8("Zw\xF6"));
  EXPECT_EQ(std::optional<std::size_t>(1), FirstNonUtf8("a\xE0\x80\x80"));     // overlong
  EXPECT_EQ(std::optional<std::size_t>(0), FirstNonUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_EQ("Zw\xC3\xB6", Utf8FromLatin1("Zw\xF6"));
  // The literal is split so that each hex escape ends where intended: "\x1Bb" would read as one
  // escape. Bytes 1B, 07, 9B, 7F and 80 become '?', while A0 stays.
  EXPECT_EQ("a?b?c?d?e?\xA0", PrintableLatin1("a\x1B"
                                              "b\x07"
                                              "c\x9B"
                                              "d\x7F"
                                              "e\x80\xA0"));
}

TEST(AddressPlan, NetworkAndBroadcastAreSkippedWhereTheMaskLeavesRoomForHosts) {
  // A /30 holds two hosts between its network and broadcast addresses; a /31
  // link is two hosts and no more (both addresses usable); a /32 is one host.
  const struct {
    const char* mask;
    const char* first;
    int devices;
    std::vector<std::string> addresses;  // empty: the plan runs out
  } cases[] = {
      {"255.255.255.252", "10.0.0.4", 2, {"10.0.0.5", "10.0.0.6"}},
      {"255.255.255.252", "10.0.0.4", 3, {}},
      {"255.255.255.254", "10.0.0.4", 2, {"10.0.0.4", "10.0.0.5"}},
      {"255.255.255.255", "10.0.0.4", 1, {"10.0.0.4"}},
  };
  for (const auto& c : cases) {
    std::vector<PlanDevice> devices;
    // Devices are named 'A', 'B', ... by index and carry only the case's mask.
    for (int i = 0; i < c.devices; ++i) devices.push_back({std::string(1, static_cast<char>('A' + i)), "", c.mask, ""});
    std::vector<PlannedAddress> plan;
    std::string error;
    const bool planned = PlanAddresses(c.first, devices, {}, plan, error);
    SCOPED_TRACE(std::string(c.mask) + " x" + std::to_string(c.devices));
    // A case with no expected addresses must fail to plan; the addresses are compared only when
    // planning succeeds.
    ASSERT_EQ(!c.addresses.empty(), planned) << error;
    std::vector<std::string> addresses;
    for (const PlannedAddress& p : plan) addresses.push_back(p.newAddress);
    if (planned) {
      EXPECT_EQ(c.addresses, addresses);
    }
  }
}

TEST(AddressPlan, SkipsEveryAddressInUse) {
  const std::vector<PlanDevice> devices = {
      {"A", "192.168.1.20", "255.255.255.0", "10.0.0.1"},
      {"B", "192.168.1.20", "255.255.255.0", "10.0.0.1"},
      {"C", "10.0.0.6", "255.255.255.0", "10.0.0.1"},
      {"D", "10.0.0.8", "255.255.255.0", "10.0.0.1"},
      {"E", "", "255.255.255.0", "10.0.0.1"},
  };
  // The entry "not an address" leaves no trace in the plan below.
  const std::vector<TakenAddress> taken = {
      {"10.0.0.2", "X"},  // a device not in the plan
      {"10.0.0.3", ""},   // the host
      {"10.0.0.6", "C"},  // a device's own address is free for it alone
      {"10.0.0.8", "D"}, {"not an address", "Y"},
  };
  std::vector<PlannedAddress> plan;
  std::string error;
  ASSERT_TRUE(PlanAddresses("10.0.0.0", devices, taken, plan, error)) << error;
  // B follows at .5 with nothing to skip, and C keeps its own .6. D takes the free .7 ahead of its
  // own .8, and E, with no address, passes .8 and gets .9.
  std::vector<std::string> rows;
  for (const PlannedAddress& p : plan) {
    std::string s = p.mac + " " + p.oldAddress + " -> " + p.newAddress + " skipped";
    for (const auto& a : p.skipped) s += " " + a;
    rows.push_back(s);
  }
  // .0 is the network address, .1 the gateway, .2 another device's, .3 the host's.
  EXPECT_EQ((std::vector<std::string>{
                "A 192.168.1.20 -> 10.0.0.4 skipped 10.0.0.0 10.0.0.1 10.0.0.2 10.0.0.3",
                "B 192.168.1.20 -> 10.0.0.5 skipped",
                "C 10.0.0.6 -> 10.0.0.6 skipped",
                "D 10.0.0.8 -> 10.0.0.7 skipped",
                "E  -> 10.0.0.9 skipped 10.0.0.8",
            }),
            rows);

  // Starting at .253, A gets .253 and B gets .254; .255 is the broadcast, so none is left for C.
  EXPECT_FALSE(PlanAddresses("10.0.0.253", devices, {}, plan, error));
  EXPECT_EQ("no free address left in the network of 10.0.0.253 with mask 255.255.255.0 (for C)", error);
  EXPECT_FALSE(PlanAddresses("255.255.255.255", {{"A", "", "", ""}, {"B", "", "", ""}}, {}, plan, error));
  EXPECT_EQ("the addresses run out after 255.255.255.255", error);
  EXPECT_FALSE(PlanAddresses("10.0.0", devices, {}, plan, error));
  EXPECT_EQ("10.0.0 is not an address", error);

  // A leading space, trailing text, an empty octet, a four-digit octet and a wrong number of
  // octets all fail.
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.256", "1..2.3", " 1.2.3.4", "1.2.3.4x", "1.2.3.0004"})
    EXPECT_EQ(std::nullopt, ParseIpv4(bad)) << bad;
  EXPECT_EQ(0x0A000001u, ParseIpv4("10.0.0.1"));
  EXPECT_EQ("255.0.10.1", Ipv4Text(0xFF000A01u));
}
