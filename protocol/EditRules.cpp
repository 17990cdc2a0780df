#include "EditRules.h"

#include "CAPinfo.h"
#include "SettingsChecks.h"

namespace tervane {
namespace {

EditResult Refused(std::string message = {}) {
  EditResult result;
  result.message = std::move(message);
  return result;
}

bool IsChannelNumber(std::string_view value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const long number = LeadingNumber(value);
  return number >= 1 && number <= 11;
}

std::string& AddressField(CAPinfo& record, int column) {
  return column == kColIp ? record.ip : column == kColMask ? record.mask : record.gateway;
}

}  // namespace

EditResult ApplyEdit(CAPinfo& record, int column, std::string_view value, std::string_view shown, EditMode mode) {
  const bool strict = mode == EditMode::Strict;
  switch (column) {
    case kColIp:
    case kColMask:
    case kColGateway:
      // '$' separates the fields of the settings text the device reads.
      if (ContainsDollar(value)) return Refused(std::string(kDollarNotAllowed));
      switch (CheckAddress(value)) {
        case AddressVerdict::Valid:
          break;
        case AddressVerdict::Refused:
          return Refused(strict ? std::string(kAddressNotValid) : std::string());
        case AddressVerdict::NotValid:
          return Refused(std::string(kAddressNotValid));
      }
      AddressField(record, column) = value;
      break;
    case kColDevName:
      if (!ValidNameLength(value)) return Refused(strict ? std::string(kNameLengthNotValid) : std::string());
      if (ContainsDollar(value)) return Refused(std::string(kDollarNotAllowed));
      record.devName = value;
      break;
    case kColSsid:
      // The SSID is never sent, so '$' does no harm there.
      if (!ValidNameLength(value)) return Refused(std::string(kSsidNotValid));
      record.ssid = value;
      break;
    case kColChannel:
      if (strict) {
        if (value != "Auto" && !IsChannelNumber(value)) return Refused(std::string(kChannelNotValid));
      } else {
        // A list closed without an entry chosen leaves the channel alone.
        if (value.empty() && mode == EditMode::GridList) return Refused();
        if (ContainsDollar(value)) return Refused(std::string(kDollarNotAllowed));
      }
      record.channel = value;
      record.modified = 1;
      break;
    case kColDhcp:
    case kColReboot: {
      if (strict && value != "0" && value != "1") {
        return Refused(std::string(kColumns[column].field) + " is 0 or 1");
      }
      const bool on = value == "1";
      if (column == kColDhcp) {
        record.dhcp = on ? "1" : "0";
      } else {
        record.reboot = on ? 1 : 0;
      }
      record.modified = 1;
      EditResult result;
      result.stored = true;
      return result;
    }
    default:
      return Refused(strict ? std::string(kNotEditable) : std::string());
  }

  EditResult result;
  result.stored = true;
  if (value != shown) {
    result.textChanged = true;
    // The SSID is not among the settings sent: an edit of it alone leaves
    // nothing for Update to send.
    if (column == kColSsid) return result;
    record.modified = 1;
    // A fixed address means the device no longer asks for one.
    if (IsAddressColumn(column) && record.dhcp == "1") {
      record.dhcp = "0";
      result.dhcpCleared = true;
    }
  }
  return result;
}

}  // namespace tervane
