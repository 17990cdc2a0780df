// tervanectl's output of the inventory: every event's table line, fields a
// reply does not carry, and device text that must not reach a terminal as it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

#include "Csv.h"
#include "DeviceText.h"
#include "InventoryFormat.h"

using namespace tervane;
using namespace tervane::cli;
using namespace tervane::inventory;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const Time kNoon = Time(std::chrono::seconds(1704110400));  // 2024-01-01T12:00:00Z

class InventoryFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

}  // namespace

TEST_F(InventoryFormat, WatchLinesOfEveryEvent) {
  using Kind = WatchEvent::Kind;
  const Settings lobby = {{"type", "A"}, {"ip", "10.0.0.1"}, {"name", "Lobby"}};
  const WatchEvent events[] = {
      {Kind::Appeared, "02:00:00:00:00:01", kNoon, lobby, {}, {}},
      {Kind::Changed,
       "02:00:00:00:00:01",
       kNoon,
       {{"name", "Hall"}, {"ip", "10.0.0.2"}},
       {{"name", "Lobby"}, {"ip", "10.0.0.1"}},
       {}},
      {Kind::Missing, "02:00:00:00:00:01", kNoon, lobby, {}, kNoon - std::chrono::seconds(20)},
      {Kind::Returned, "02:00:00:00:00:01", kNoon, {}, {}, {}},
  };
  std::string table = WatchHeading("table");
  for (const WatchEvent& e : events) table += FormatWatchEvent(e, "table");
  EXPECT_EQ(
      "TIME                       EVENT     MAC                FIELDS\n"
      "2024-01-01T12:00:00Z       appeared  02:00:00:00:00:01  type=A ip=10.0.0.1 name=Lobby\n"
      "2024-01-01T12:00:00Z       changed   02:00:00:00:00:01  ip 10.0.0.1 -> 10.0.0.2, name Lobby -> Hall\n"
      "2024-01-01T12:00:00Z       missing   02:00:00:00:00:01  last seen 2024-01-01T11:59:40Z\n"
      "2024-01-01T12:00:00Z       returned  02:00:00:00:00:01\n",
      table);

  EXPECT_EQ("", WatchHeading("jsonl"));
  EXPECT_EQ(
      "{\"event\":\"changed\",\"fields\":{\"ip\":\"10.0.0.2\",\"name\":\"Hall\"},\"mac\":\"02:00:00:00:00:01\","
      "\"old\":{\"ip\":\"10.0.0.1\",\"name\":\"Lobby\"},\"time\":\"2024-01-01T12:00:00Z\"}\n",
      FormatWatchEvent(events[1], "jsonl"));
  EXPECT_EQ(
      "{\"event\":\"missing\",\"fields\":{\"ip\":\"10.0.0.1\",\"name\":\"Lobby\",\"type\":\"A\"},"
      "\"last_seen\":\"2024-01-01T11:59:40Z\",\"mac\":\"02:00:00:00:00:01\",\"time\":\"2024-01-01T12:00:00Z\"}\n",
      FormatWatchEvent(events[2], "jsonl"));
}

// No control character of a device's text reaches a terminal, in any
// listing: C0, DEL and C1 show as '?'; JSON escapes them.
TEST_F(InventoryFormat, DeviceTextIsMadeSafe) {
  const std::string hostile =
      "caf\xE9\n\x1B[2J\x07\x9B"
      "1m";
  const KnownDevice d{"02:00:00:00:00:01", kNoon, kNoon, "eth0", {{"name", hostile}, {"type", "A"}}};
  const PushEntry p{kNoon, "ana\x1b", "desk", "tervanectl", "02:00:00:00:00:01", {{"name", "x", hostile}}, "verified"};
  const WatchEvent e{WatchEvent::Kind::Appeared, "02:00:00:00:00:01", kNoon, {{"name", hostile}}, {}, {}};
  for (const std::string& out :
       {FormatInventory({d}, "table"), FormatInventory({d}, "csv", true), FormatHistory({p}, "table"),
        FormatHistory({p}, "csv", true), FormatWatchEvent(e, "table")}) {
    EXPECT_THAT(out, HasSubstr("caf\xC3\xA9??[2J??1m")) << out;
    EXPECT_THAT(out, Not(HasSubstr("\x1B"))) << out;
  }
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(FormatWatchEvent(e, "jsonl"))).object();
  EXPECT_EQ(QString::fromLatin1(hostile.data(), static_cast<qsizetype>(hostile.size())),
            json.value("fields").toObject().value("name").toString());
}

// CSV in a file, as discover's: a cell a spreadsheet would take for a formula
// is guarded, and every text reads back exactly as it is kept.
TEST_F(InventoryFormat, CsvInAFileIsSpreadsheetSafeAndExact) {
  const std::string odd = "caf\xE9\n\x1B[2J";
  const KnownDevice d{"02:00:00:00:00:01", kNoon, kNoon, "eth0", {{"type", "A"}, {"name", "=1+2"}, {"ssid", odd}}};
  const PushEntry p{kNoon, "@ana\x1b", "-desk", "+tool", "02:00:00:00:00:01", {{"name", "x", odd}}, "verified"};
  auto read = [](const std::string& csv) {
    std::vector<provisioning::CsvRecord> records;
    provisioning::CsvError error;
    EXPECT_TRUE(provisioning::ParseCsv(csv, records, error)) << error.message;
    EXPECT_EQ(2u, records.size()) << csv;
    return records.size() == 2 ? records[1].cells : std::vector<std::string>{};
  };
  const std::string inventory = FormatInventory({d}, "csv");
  EXPECT_THAT(inventory, HasSubstr(",'=1+2,"));
  const auto cells = read(inventory);
  ASSERT_EQ(12u, cells.size());
  EXPECT_EQ("=1+2", provisioning::FromSpreadsheetSafe(cells[5]));
  EXPECT_EQ(provisioning::Utf8FromLatin1(odd), cells[6]);

  const std::string history = FormatHistory({p}, "csv");
  EXPECT_THAT(history, HasSubstr(",'@ana\x1b,'-desk,'+tool,"));
  const auto pushed = read(history);
  ASSERT_EQ(7u, pushed.size());
  EXPECT_EQ("@ana\x1b", provisioning::FromSpreadsheetSafe(pushed[2]));
  EXPECT_EQ(provisioning::Utf8FromLatin1("name x -> " + odd), pushed[5]);
}

TEST_F(InventoryFormat, FieldsAReplyDoesNotCarryAreEmptyOrLeftOut) {
  const KnownDevice base{
      "02:00:00:00:00:03",
      kNoon - std::chrono::hours(1),
      kNoon,
      "eth1",
      {{"type", "R"}, {"ip", "10.0.0.13"}, {"mask", "255.0.0.0"}, {"gateway", "10.0.0.1"}, {"name", "Yard"}}};
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface,first_seen,last_seen\r\n"
      "R,02:00:00:00:00:03,10.0.0.13,255.0.0.0,10.0.0.1,Yard,,,,eth1,2024-01-01T11:00:00Z,2024-01-01T12:00:00Z\r\n",
      FormatInventory({base}, "csv"));
  EXPECT_EQ(
      "TYPE  MAC                IP         MASK       GATEWAY   NAME  SSID  CHANNEL  DHCP  INTERFACE  FIRST SEEN"
      "            LAST SEEN\n"
      "R     02:00:00:00:00:03  10.0.0.13  255.0.0.0  10.0.0.1  Yard                       eth1       "
      "2024-01-01T11:00:00Z  2024-01-01T12:00:00Z\n",
      FormatInventory({base}, "table"));
  const std::string json = FormatInventory({base}, "json");
  EXPECT_THAT(json, Not(HasSubstr("channel")));
  EXPECT_THAT(json, HasSubstr("\"name\": \"Yard\""));
  // Nothing known: nothing in a table, a header in CSV, [] in JSON.
  EXPECT_EQ("", FormatInventory({}, "table"));
  EXPECT_EQ("[]\n", FormatInventory({}, "json"));
  EXPECT_EQ("[]\n", FormatHistory({}, "json"));
  EXPECT_EQ("time,mac,login,host,program,fields,outcome\r\n", FormatHistory({}, "csv"));
}
