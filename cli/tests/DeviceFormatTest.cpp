#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DeviceFormat.h"

using namespace tervane;
using namespace tervane::cli;

namespace {

std::vector<DeviceRow> Rows() {
  CAPinfo a;
  a.type = 'A';
  a.mac = "02:00:00:00:00:01";
  a.ip = "10.0.0.11";
  a.mask = "255.255.255.0";
  a.gateway = "10.0.0.1";
  a.devName = "Lobby";
  a.channel = "0";
  a.dhcp = "1";
  a.interfaceName = "eth1";
  CAPinfo s;
  s.type = 'S';
  s.mac = "m2";
  s.devName = "Store, \"east\"";
  s.ssid = "caf\xE9\n\x1B[2J\x07\x9B" "1m";
  s.channel = "11";
  return {RowOf(a), RowOf(s)};
}

}  // namespace

// No control character of a device's text reaches a terminal: C0, DEL and C1.
bool HasControl(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) return true;
  }
  return false;
}

TEST(DeviceFormat, TableIsAligned) {
  EXPECT_EQ(
      "TYPE  MAC                IP         MASK           GATEWAY   NAME           SSID           CH    DHCP  INTERFACE\n"
      "A     02:00:00:00:00:01  10.0.0.11  255.255.255.0  10.0.0.1  Lobby                         Auto  1     eth1\n"
      "S     m2                                                     Store, \"east\"  caf\xC3\xA9??[2J??1m  11          \n",
      FormatTable(Rows()));
  EXPECT_FALSE(HasControl(FormatTable(Rows())));
}

TEST(DeviceFormat, JsonIsWrittenByQt) {
  const std::string text = FormatJson(Rows());
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  ASSERT_EQ(QJsonParseError::NoError, error.error) << text;
  ASSERT_TRUE(doc.isArray());
  const QJsonArray rows = doc.array();
  ASSERT_EQ(2, rows.size());
  const QJsonObject a = rows[0].toObject();
  EXPECT_EQ((QStringList{"channel", "dhcp", "gateway", "interface", "ip", "mac", "mask", "name", "ssid", "type"}),
            a.keys());
  EXPECT_EQ("Auto", a["channel"].toString());
  EXPECT_EQ("10.0.0.11", a["ip"].toString());
  EXPECT_EQ("eth1", a["interface"].toString());
  const QJsonObject s = rows[1].toObject();
  EXPECT_EQ(QString("Store, \"east\""), s["name"].toString());
  // The device's bytes exactly, read as Latin-1; JSON escapes what needs it.
  EXPECT_EQ(QString::fromLatin1("caf\xE9\n\x1B[2J\x07\x9B" "1m"), s["ssid"].toString());
  EXPECT_FALSE(HasControl(text.substr(0, text.find("\xC2\x9B"))));
  EXPECT_EQ("[]\n", FormatJson({}));
}

TEST(DeviceFormat, CsvQuotesByRfc4180) {
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "A,02:00:00:00:00:01,10.0.0.11,255.255.255.0,10.0.0.1,Lobby,,Auto,1,eth1\r\n"
      "S,m2,,,,\"Store, \"\"east\"\"\",caf\xC3\xA9??[2J??1m,11,,\r\n",
      FormatCsv(Rows()));
}
