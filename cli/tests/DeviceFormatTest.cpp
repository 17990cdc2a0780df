/*
 * Tests how device rows reach the user. Rows builds one full access point row and one sparse row
 * whose name needs CSV quoting and whose SSID holds a Latin-1 byte, LF, ESC, BEL and a C1 byte.
 * The table and terminal CSV must turn control bytes into question marks, while JSON and file CSV
 * must carry every byte. HasControl checks that no raw control character is left.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DeviceFormat.h"
#include "OutputText.h"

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
  // The literal is split so that the hex escape \x9B does not swallow the 1 that follows it.
  s.ssid =
      "caf\xE9\n\x1B[2J\x07\x9B"
      "1m";
  s.channel = "11";
  return {RowOf(a), RowOf(s)};
}

}  // namespace

// No control character of a device's text reaches a terminal: C0, DEL and C1.
bool HasControl(const std::string& utf8) {
  // C0 bytes other than LF and CR, and DEL, are caught directly; a C1 character is caught in its
  // UTF-8 form, lead byte 0xC2 followed by a byte up to 0x9F.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) return true;
  }
  return false;
}

TEST(DeviceFormat, TableIsAligned) {
  EXPECT_EQ(
      "TYPE  MAC                IP         MASK           GATEWAY   NAME           SSID           CH    DHCP  "
      "INTERFACE\n"
      "A     02:00:00:00:00:01  10.0.0.11  255.255.255.0  10.0.0.1  Lobby                         Auto  1     eth1\n"
      "S     m2                                                     Store, \"east\"  caf\xC3\xA9??[2J??1m  11          "
      "\n",
      FormatTable(Rows()));
  EXPECT_FALSE(HasControl(FormatTable(Rows())));
}

TEST(DeviceFormat, JsonCarriesTheTextExactlyWithEveryControlEscaped) {
  const std::string text = FormatJson(Rows());
  // Qt's reader reads back exactly the device's bytes (as Latin-1).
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
  EXPECT_EQ(QString::fromLatin1("caf\xE9\n\x1B[2J\x07\x9B"
                                "1m"),
            s["ssid"].toString());
  // Every control character is escaped, DEL and C1 included: nothing raw reaches a terminal.
  EXPECT_FALSE(HasControl(text));
  EXPECT_NE(std::string::npos, text.find("\"caf\xC3\xA9\\u000A\\u001B[2J\\u0007\\u009B1m\"")) << text;
  EXPECT_EQ("\"a\\u007Fb\\u0080\\\\\\\"\"", JsonString("a\x7F"
                                                       "b\x80\\\""));
  EXPECT_EQ("[]\n", FormatJson({}));
}

TEST(DeviceFormat, CsvIsExactForFilesAndSafeForTerminals) {
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "A,02:00:00:00:00:01,10.0.0.11,255.255.255.0,10.0.0.1,Lobby,,Auto,1,eth1\r\n"
      "S,m2,,,,\"Store, \"\"east\"\"\",\"caf\xC3\xA9\n\x1B[2J\x07\xC2\x9B"
      "1m\",11,,\r\n",
      FormatCsv(Rows()));
  // With the terminal flag, the name is still quoted for its comma and quotes, but the SSID's
  // control bytes become marks and it no longer needs quotes.
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "A,02:00:00:00:00:01,10.0.0.11,255.255.255.0,10.0.0.1,Lobby,,Auto,1,eth1\r\n"
      "S,m2,,,,\"Store, \"\"east\"\"\",caf\xC3\xA9??[2J??1m,11,,\r\n",
      FormatCsv(Rows(), true));
}

TEST(DeviceFormat, AFieldTheReplyDoesNotCarryIsEmptyInDataAndAutoInTheTable) {
  CAPinfo base;
  base.type = 'R';
  base.mac = "02:00:00:00:00:03";
  base.devName = "Yard";
  base.format = ReplyFormat::Base;
  // A Base reply carries no channel or DHCP: both are empty in CSV and JSON, and the table shows
  // Auto; WithChannel with channel 0 gives Auto everywhere.
  CAPinfo zero = base;
  zero.format = ReplyFormat::WithChannel;
  zero.channel = "0";
  zero.dhcp = "0";
  const std::vector<DeviceRow> rows{RowOf(base), RowOf(zero)};
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "R,02:00:00:00:00:03,,,,Yard,,,,\r\n"
      "R,02:00:00:00:00:03,,,,Yard,,Auto,0,\r\n",
      FormatCsv(rows));
  EXPECT_NE(std::string::npos, FormatJson(rows).find("\"channel\": \"\","));
  EXPECT_EQ(
      "TYPE  MAC                IP  MASK  GATEWAY  NAME  SSID  CH    DHCP  INTERFACE\n"
      "R     02:00:00:00:00:03                     Yard        Auto        \n"
      "R     02:00:00:00:00:03                     Yard        Auto  0     \n",
      FormatTable(rows));
}

// The first column is four characters wide, set by "?[1m" with ESC as one mark, plus two spaces:
// "A" is followed by five spaces, "Zwö" by three.
TEST(OutputText, TablesPadByCharactersAndResultsFollowTheirFormat) {
  // "Zwö" is three characters (four UTF-8 bytes): the next column still lines up.
  EXPECT_EQ("A     B\nZw\xC3\xB6   x\n?[1m  y\n", FormatTextTable({"A", "B"}, {{"Zw\xF6", "x"}, {"\x1B[1m", "y"}}));
}
