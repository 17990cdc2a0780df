#pragma once
// Settings for many devices in one go, shared by apply and assign: the edits
// through the one edit rule, one push to all devices, the acknowledgements,
// a second discovery to verify, and one result per device.

#include <string>
#include <vector>

#include "ApplyPlan.h"
#include "CliSession.h"
#include "CommonOptions.h"

namespace tervane::cli {

struct PushItem {
  int line = 0;     // the line of the input file; 0 for a command line
  std::string mac;  // device text, as given
  std::vector<provisioning::FieldValue> values;
  CAPinfo* record = nullptr;  // the device found, else nullptr
  enum class Outcome { Pending, Done, Failed, NotFound } outcome = Outcome::Pending;
  std::string result;  // ok, verified, unchanged, refused: ..., not found, no answer, not verified: ...
};

// Sends the probe and waits until every item's device answered or the wait passed.
void DiscoverItems(CliSession& session, const std::vector<PushItem>& items, CliSession::Duration wait);

// Finds each item's device among those discovered, checks and applies its
// values (an item that changes nothing is "unchanged" and not sent, unless
// forced), and (unless a dry run) pushes all at once and, with verify,
// discovers again and compares. Sets every item's outcome and result.
void EditAndPush(CliSession& session, std::vector<PushItem>& items, const CommonOptions& options);

// 3 when a device was not found, else 1 when one failed, else 0.
int ExitCodeOf(const std::vector<PushItem>& items);

// One result per item as table (LINE, MAC, RESULT), JSON or CSV; the line
// column only where the items came from a file. Device text is exact in JSON
// and CSV to a file or pipe, made safe for a terminal otherwise.
std::string FormatResults(const std::vector<PushItem>& items, const std::string& format, bool withLines);

}  // namespace tervane::cli
