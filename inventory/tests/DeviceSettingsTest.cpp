// A discovered record in the inventory's terms, and times as ISO 8601.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CAPinfo.h"
#include "DeviceReply.h"
#include "DeviceSettings.h"
#include "IsoTime.h"

using namespace tervane;
using namespace tervane::inventory;

namespace {

// Uses EXPECT rather than ASSERT, so a reply that fails to parse is reported and a default record
// returned, and the remaining cases still run.
CAPinfo Parsed(std::string_view reply) {
  auto parsed = ParseDeviceReply(reply);
  EXPECT_TRUE(parsed.has_value()) << reply;
  return parsed ? parsed->record : CAPinfo();
}

}  // namespace

TEST(DeviceSettings, OnlyTheFieldsTheReplyCarries) {
  struct Case {
    std::string_view reply;
    Settings settings;
  };
  // The type letter comes from the reply's first field: SB-1 gives S and AP-2 gives A. In the
  // second case, channel 0 reads as Auto and the empty trailing SSID is left out. The third case
  // keeps the slash inside its SSID.
  const Case cases[] = {
      {"AP/10.0.0.2/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1",
       {{"type", "A"}, {"ip", "10.0.0.2"}, {"mask", "255.255.255.0"}, {"gateway", "10.0.0.1"}, {"name", "Lobby"}}},
      // Channel 0 as the device list shows it.
      {"SB-1/10.0.0.3/255.255.0.0/02:00:00:00:00:02/Yard/10.0.0.1/0/1/",
       {{"type", "S"},
        {"ip", "10.0.0.3"},
        {"mask", "255.255.0.0"},
        {"gateway", "10.0.0.1"},
        {"name", "Yard"},
        {"channel", "Auto"},
        {"dhcp", "1"}}},
      {"AP-2/10.0.0.4/255.0.0.0/02:00:00:00:00:03/Hall/10.0.0.1/6/0/site/b",
       {{"type", "A"},
        {"ip", "10.0.0.4"},
        {"mask", "255.0.0.0"},
        {"gateway", "10.0.0.1"},
        {"name", "Hall"},
        {"channel", "6"},
        {"dhcp", "0"},
        {"ssid", "site/b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    CAPinfo record = Parsed(c.reply);
    // Set after parsing, to show that HeardOf copies the interface over from the record.
    record.interfaceName = "eth1";
    const HeardDevice heard = HeardOf(record);
    EXPECT_EQ(record.mac, heard.mac);
    EXPECT_EQ("eth1", heard.interface);
    EXPECT_EQ(c.settings, heard.settings);
  }
  // SettingsFields puts ssid before channel and dhcp, an order of its own rather than the order
  // the reply carries them in.
  EXPECT_EQ((std::vector<std::string>{"type", "ip", "mask", "gateway", "name", "ssid", "channel", "dhcp"}),
            SettingsFields());
}

TEST(DeviceSettings, APushNamesTheSettingsItChanges) {
  CAPinfo reported = Parsed("AP-1/10.0.0.2/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1/0/1/");
  CAPinfo sent = reported;
  EXPECT_TRUE(PushedFields(reported, sent).empty());
  sent.ip = "10.0.0.50";
  sent.channel = "6";
  sent.dhcp = "0";
  sent.ssid = "not sent";
  sent.reboot = 0;
  // The ssid and reboot edits are absent from the expected list, and the reported channel 0 is
  // named as Auto.
  const std::vector<FieldChange> fields = PushedFields(reported, sent);
  EXPECT_EQ((std::vector<FieldChange>{{"ip", "10.0.0.2", "10.0.0.50"}, {"channel", "Auto", "6"}, {"dhcp", "1", "0"}}),
            fields);
  EXPECT_EQ("ip 10.0.0.2 -> 10.0.0.50, channel Auto -> 6, dhcp 1 -> 0", ChangesText(fields));
}

// Europe/Berlin is one hour ahead in winter, so 13:00 without an offset is noon UTC, and so are
// 14:30+02:30 and 07:00-05:00. A date alone is local midnight, which is 23:00 UTC the day before,
// thirteen hours before noon.
TEST(IsoTime, ReadsDatesAndTimesAndRefusesTheRest) {
  ::setenv("TZ", "Europe/Berlin", 1);  // +01:00 in winter, +02:00 in summer
  ::tzset();
  const Time utcNoon = Time(std::chrono::seconds(1704110400));  // 2024-01-01T12:00:00Z
  struct Case {
    const char* text;
    std::optional<Time> when;
  };
  const Case cases[] = {
      {"2024-01-01T12:00:00Z", utcNoon},
      {"2024-01-01T13:00:00", utcNoon},
      {"2024-01-01 13:00", utcNoon},
      {"2024-01-01T14:30:00+02:30", utcNoon},
      {"2024-01-01T07:00-0500", utcNoon},
      {"2024-01-01T12:00:00.250Z", utcNoon + std::chrono::milliseconds(250)},
      {"2024-01-01T12:00:00,5Z", utcNoon + std::chrono::milliseconds(500)},
      {"2024-01-01", utcNoon - std::chrono::hours(13)},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-01-01T25:00", std::nullopt},
      {"2024-01-01T12", std::nullopt},
      {"2024-01-01T12:00+24:00", std::nullopt},
      {"12:00", std::nullopt},
      {"2024-01-01T12:00:00Z trailing", std::nullopt},
      {"1704110400", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.when, ParseIsoTime(c.text));
  }
  EXPECT_EQ("2024-01-01T13:00:00+01:00", FormatIsoTime(utcNoon));
  // The same instant 182 days later falls in summer, so it is written at +02:00 as 14:00.
  EXPECT_EQ("2024-07-01T14:00:00+02:00", FormatIsoTime(utcNoon + std::chrono::days(182)));
  // What is written reads back.
  EXPECT_EQ(utcNoon, ParseIsoTime(FormatIsoTime(utcNoon)));
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // Under UTC the offset is written as Z.
  EXPECT_EQ("2024-01-01T12:00:00Z", FormatIsoTime(utcNoon));
}
