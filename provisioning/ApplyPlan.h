#pragma once
// A file of device settings to apply: a header line naming the columns, then
// one device per line, matched by MAC. The values go into the devices'
// records through the one edit rule (ApplyEdit, EditMode::Strict), exactly
// as a typed cell would.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CAPinfo.h"
#include "Csv.h"

namespace tervane::provisioning {

// The column of a setting a file or a command line may change (ip, mask,
// gateway, name, channel, dhcp, reboot), or -1.
int SettableColumn(std::string_view field);
// "ip, mask, gateway, name, channel, dhcp, reboot"
std::string SettableFieldList();

struct FieldValue {
  int column = -1;
  std::string value;  // device text (Latin-1)
};

struct ApplyLine {
  int line = 0;                    // file line, from 1
  std::string mac;                 // as written in the file, as device text
  std::vector<FieldValue> values;  // the non-empty cells, in the order edits go in
};

// The largest apply file read (tervanectl apply): far more lines than any
// segment has devices.
inline constexpr std::size_t kMaxApplyFileBytes = 16u << 20;

// Reads an apply file (UTF-8 CSV; CR LF, LF or CR line ends). The header
// needs a `mac` column; the settable columns may follow in any order; other
// columns (type, ssid, an export's extra fields) are ignored, and an empty
// cell leaves that value as it is. A cell guarded against spreadsheet
// formulas is read back without its guard (FromSpreadsheetSafe). False with
// the line and reason for a file that cannot be read that way: text that is
// not UTF-8, no mac column, a column named twice (letter case aside), a line
// without a MAC, one MAC on two lines (MacKey), a value with a character
// beyond Latin-1, or broken quoting.
bool ReadApplyFile(std::string_view text, std::vector<ApplyLine>& lines, CsvError& error);

// Puts DHCP and Reboot last, so that a dhcp value given wins over the rule
// that a changed address turns DHCP off.
void OrderForEditing(std::vector<FieldValue>& values);

// Applies every value to `record`, all or nothing. Empty when all were
// stored, else "field: reason" of the first refusal (the record unchanged).
std::string ApplyValues(CAPinfo& record, const std::vector<FieldValue>& values);

// The first refusal of the values on their own, before any device is
// known: the edit rule's checks depend on the value only. Empty when none.
std::string CheckValues(const std::vector<FieldValue>& values);

// The settings fields (ip, mask, gateway, name, channel, dhcp) in which the
// device's reported record differs from what was sent. Channel and DHCP are
// compared only where the device's reply format carries them.

// Whether the settings `edited` would send differ from those `device`
// reports: ip, mask, gateway, name, channel (Auto and 0 alike) and DHCP.
// Reboot is no setting of the device: on its own it changes nothing.
bool SettingsDiffer(const CAPinfo& device, const CAPinfo& edited);

// What a file line's (or a plan's) values do to one device.
struct DeviceEdit {
  std::string refusal;   // "field: reason" of the first value refused; empty when taken
  bool changes = false;  // the settings to send differ from those the device reports
  CAPinfo edited;        // the device's record with the values in (as it was on a refusal)
};
// The one rule for "does this line change the device", shared by tervanectl
// apply and assign and Tervane's Import. A value equal to the device's own
// text for its field is no edit and is not checked again (a device may hold
// text the edit rules would refuse); the others go in through ApplyValues.
DeviceEdit EditForDevice(const CAPinfo& device, const std::vector<FieldValue>& values);

// The settings a record would send, as "ip=... mask=... ... reboot=1".
std::string SettingsSummary(const CAPinfo& record);

}  // namespace tervane::provisioning
