#pragma once
// How a typed value for one cell is checked and stored into a device's
// record. The grid's editors, tervanectl and every bulk path call this one
// rule, so a value is accepted or refused the same way everywhere.

#include <string>
#include <string_view>

#include "DeviceColumns.h"

namespace tervane {

class CAPinfo;

enum class EditMode {
  // The grid's own rules: some refusals are silent (an address without
  // three dots, a name of the wrong length), a channel is any text, and
  // DHCP and Reboot take the check box's state as "1" or "0".
  Grid,
  // The grid's channel list: an empty text means the list was closed with
  // no entry chosen, which leaves the channel alone. (A text box on the Ch
  // cell stores an empty text like any other.)
  GridList,
  // Scripts and files: every refusal says why, a channel is Auto or 1 to
  // 11, DHCP and Reboot are "0" or "1", and a name holds no '$'.
  Strict,
};

struct EditResult {
  bool stored = false;       // the value went into the record
  bool textChanged = false;  // it differs from what the cell showed
  bool dhcpCleared = false;  // a changed address turned DHCP off
  std::string message;       // why it was refused; empty for a silent refusal
};

// Checks `value` (device text: one byte a character) for `column` and, when
// it passes, stores it in `record`. `shown` is what the cell showed before
// the edit: a changed text marks the record modified and, for an address,
// turns DHCP off (the device no longer asks for one). Channel, DHCP and
// Reboot mark the record modified on every store. An SSID is stored but
// never marks the record: it is not sent to the device. A refusal changes
// nothing. Columns Type and MAC cannot be edited.
EditResult ApplyEdit(CAPinfo& record, int column, std::string_view value, std::string_view shown, EditMode mode);

}  // namespace tervane
