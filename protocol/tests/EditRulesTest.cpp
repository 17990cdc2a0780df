// The one rule every edit path goes through: a table of typed values, the
// record they meet, and what is stored, marked and said.
#include <gtest/gtest.h>

#include <string>

#include "CAPinfo.h"
#include "DeviceColumns.h"
#include "EditRules.h"
#include "SettingsChecks.h"

namespace tervane {
namespace {

// Every test starts from a fresh copy of this record, with DHCP on ("1") and reboot 0, so each
// case has known values to change and a refusal has known values to compare against.
CAPinfo Device() {
  CAPinfo r;
  r.SetType('A');
  r.SetMac("00:11:22:33:44:55");
  r.ip = "10.0.0.2";
  r.mask = "255.255.255.0";
  r.gateway = "10.0.0.1";
  r.devName = "Lobby";
  r.ssid = "lab";
  r.channel = "6";
  r.dhcp = "1";
  r.reboot = 0;
  return r;
}

// One row of the table: the column edited, the text typed, the mode of the edit, whether ApplyEdit
// must store it, and the exact message it must give.
struct Case {
  const char* what;
  int column;
  std::string value;
  EditMode mode;
  bool stored;
  std::string message;  // refusal text; empty for a silent one
};

// Thirty-three characters; the table expects both a device name and an SSID of this length to be
// refused.
const std::string kLong(33, 'n');

class EditRulesTable : public testing::TestWithParam<Case> {};

TEST_P(EditRulesTable, StoresOrRefuses) {
  const Case& c = GetParam();
  CAPinfo record = Device();
  const CAPinfo before = record;
  // The old text passed to ApplyEdit is what the grid shows for that cell of the Device() record,
  // so each row edits the cell as it is displayed.
  const EditResult result = ApplyEdit(record, c.column, c.value, CellText(record, c.column), c.mode);
  EXPECT_EQ(c.stored, result.stored) << c.what;
  EXPECT_EQ(c.message, result.message) << c.what;
  if (!c.stored) {
    // A refusal leaves every value and flag as it was.
    EXPECT_EQ(before.ip, record.ip);
    EXPECT_EQ(before.mask, record.mask);
    EXPECT_EQ(before.gateway, record.gateway);
    EXPECT_EQ(before.devName, record.devName);
    EXPECT_EQ(before.ssid, record.ssid);
    EXPECT_EQ(before.channel, record.channel);
    EXPECT_EQ(before.dhcp, record.dhcp);
    EXPECT_EQ(before.reboot, record.reboot);
    EXPECT_EQ(0, record.modified) << c.what;
  }
}

const std::string kNoMessage;
// The refusal texts become std::string so that EXPECT_EQ compares their characters with
// result.message, not their pointers.
const std::string kAddress(kAddressNotValid);
const std::string kDollar(kDollarNotAllowed);
const std::string kSsid(kSsidNotValid);

// Several inputs the grid refuses silently, such as two dots in an address or an empty name, get
// an explanation in Strict mode, while a bad part, a '$' or a bad SSID is explained in the grid
// too. In these rows GridList and Grid differ on an empty channel: a list closed without a choice
// is refused, a cleared text box is stored. An address keeps its leading space and "/24" suffix,
// and an SSID with '$' is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditRulesTable,
    testing::Values(
        Case{"address", kColIp, "10.0.0.9", EditMode::Grid, true, kNoMessage},
        Case{"address as typed, suffix kept", kColGateway, " 10.0.0.1/24", EditMode::Grid, true, kNoMessage},
        Case{"two dots: silent in the grid", kColMask, "255.255.0", EditMode::Grid, false, kNoMessage},
        Case{"two dots: explained to scripts", kColMask, "255.255.0", EditMode::Strict, false, kAddress},
        Case{"letter in a part", kColIp, "10.0.x.2", EditMode::Grid, false, kAddress},
        Case{"part above 255", kColIp, "10.0.256.2", EditMode::Strict, false, kAddress},
        Case{"empty part", kColIp, "10..0.2", EditMode::Grid, false, kAddress},
        Case{"dollar in an address", kColIp, "10.0.0.2$", EditMode::Grid, false, kDollar},
        Case{"name", kColDevName, "Hall", EditMode::Grid, true, kNoMessage},
        Case{"empty name: silent in the grid", kColDevName, "", EditMode::Grid, false, kNoMessage},
        Case{"long name: explained to scripts", kColDevName, kLong, EditMode::Strict, false,
             std::string(kNameLengthNotValid)},
        Case{"dollar in a name", kColDevName, "a$b", EditMode::Strict, false, kDollar},
        Case{"long SSID", kColSsid, kLong, EditMode::Grid, false, kSsid},
        Case{"empty SSID", kColSsid, "", EditMode::Grid, false, kSsid},
        Case{"SSID with dollar is never sent", kColSsid, "a$b", EditMode::Grid, true, kNoMessage},
        Case{"channel from the list", kColChannel, "7", EditMode::Grid, true, kNoMessage},
        Case{"channel typed freely in the grid", kColChannel, "13a", EditMode::Grid, true, kNoMessage},
        Case{"list closed with no entry chosen", kColChannel, "", EditMode::GridList, false, kNoMessage},
        Case{"entry chosen from the list", kColChannel, "Auto", EditMode::GridList, true, kNoMessage},
        Case{"empty channel typed into the text box", kColChannel, "", EditMode::Grid, true, kNoMessage},
        Case{"dollar in a channel", kColChannel, "6$", EditMode::Grid, false, kDollar},
        Case{"channel Auto for scripts", kColChannel, "Auto", EditMode::Strict, true, kNoMessage},
        Case{"channel 12 for scripts", kColChannel, "12", EditMode::Strict, false, std::string(kChannelNotValid)},
        Case{"channel with a sign for scripts", kColChannel, "+3", EditMode::Strict, false,
             std::string(kChannelNotValid)},
        Case{"DHCP off", kColDhcp, "0", EditMode::Grid, true, kNoMessage},
        Case{"DHCP 2 for scripts", kColDhcp, "2", EditMode::Strict, false, "dhcp is 0 or 1"},
        Case{"reboot yes for scripts", kColReboot, "yes", EditMode::Strict, false, "reboot is 0 or 1"},
        Case{"MAC cannot change", kColMac, "00:00:00:00:00:01", EditMode::Grid, false, kNoMessage},
        Case{"type cannot change", kColType, "S", EditMode::Strict, false, std::string(kNotEditable)},
        Case{"no such column", 42, "x", EditMode::Strict, false, std::string(kNotEditable)}));

// Re-applying the text the cell already has is stored but reports no change, so DHCP stays "1" and
// the record stays unmarked; a real change of an address clears DHCP, a name change does not.
TEST(EditRules, ChangedAddressTurnsDhcpOffUnchangedDoesNot) {
  CAPinfo record = Device();
  EditResult same = ApplyEdit(record, kColIp, record.ip, record.ip, EditMode::Grid);
  EXPECT_TRUE(same.stored);
  EXPECT_FALSE(same.textChanged);
  EXPECT_EQ("1", record.dhcp);
  EXPECT_EQ(0, record.modified) << "an unchanged text does not mark the record";

  EditResult changed = ApplyEdit(record, kColIp, "10.0.0.3", "10.0.0.2", EditMode::Grid);
  EXPECT_TRUE(changed.textChanged);
  EXPECT_TRUE(changed.dhcpCleared);
  EXPECT_EQ("0", record.dhcp);
  EXPECT_EQ("10.0.0.3", record.ip);
  EXPECT_EQ(1, record.modified);

  CAPinfo named = Device();
  EXPECT_FALSE(ApplyEdit(named, kColDevName, "Hall", "Lobby", EditMode::Grid).dhcpCleared);
  EXPECT_EQ("1", named.dhcp) << "only addresses turn DHCP off";
}

// An SSID edit is stored and reported as changed, yet modified keeps its value: 0 at first, and 1
// after the name edit, so SSID edits neither mark nor unmark the record.
TEST(EditRules, AnSsidIsStoredButLeavesNothingToSend) {
  CAPinfo record = Device();
  const EditResult result = ApplyEdit(record, kColSsid, "guest", "lab", EditMode::Grid);
  EXPECT_TRUE(result.stored);
  EXPECT_TRUE(result.textChanged);
  EXPECT_EQ("guest", record.ssid);
  EXPECT_EQ(0, record.modified) << "the SSID is not among the settings sent";
  ApplyEdit(record, kColDevName, "Hall", "Lobby", EditMode::Grid);
  ApplyEdit(record, kColSsid, "lab", "guest", EditMode::Grid);
  EXPECT_EQ(1, record.modified) << "an SSID edit does not take back another edit";
}

TEST(EditRules, ChannelDhcpAndRebootMarkEveryStore) {
  // Each column gets the text it already shows, and the store still marks the record, unlike the
  // unchanged address in the test above.
  for (int column : {kColChannel, kColDhcp, kColReboot}) {
    CAPinfo record = Device();
    const std::string value = CellText(record, column);
    EXPECT_TRUE(ApplyEdit(record, column, value, value, EditMode::Grid).stored);
    EXPECT_EQ(1, record.modified) << kColumns[column].header;
  }
  CAPinfo record = Device();
  // An empty old text still lets the new value be stored: reboot becomes 1 and DHCP "0".
  ApplyEdit(record, kColReboot, "1", "", EditMode::Grid);
  EXPECT_EQ(1, record.reboot);
  ApplyEdit(record, kColDhcp, "0", "", EditMode::Grid);
  EXPECT_EQ("0", record.dhcp);
}

TEST(DeviceColumns, FieldsChannelsAndCells) {
  // Each column's field name maps back to that column; the names are the columns' own, so
  // "devName" is unknown (-1) while "name" finds the device name column.
  for (const ColumnSpec& entry : kColumns) EXPECT_EQ(entry.column, ColumnOfField(entry.field));
  EXPECT_EQ(-1, ColumnOfField("devName"));
  EXPECT_EQ(kColDevName, ColumnOfField("name"));

  // Channel "0", an empty channel and "Auto" all read as "Auto"; a number is shown as it is.
  EXPECT_EQ("Auto", ChannelText("0"));
  EXPECT_EQ("Auto", ChannelText(""));
  EXPECT_EQ("Auto", ChannelText("Auto"));
  EXPECT_EQ("11", ChannelText("11"));

  CAPinfo record = Device();
  EXPECT_EQ("A", CellText(record, kColType));
  EXPECT_EQ("Lobby", CellText(record, kColDevName));
  EXPECT_EQ("0", CellText(record, kColReboot));
  // CellText applies the same rule, so a stored "0" is shown as "Auto".
  record.channel = "0";
  EXPECT_EQ("Auto", CellText(record, kColChannel));
}

}  // namespace
}  // namespace tervane
