/*
 * Turns a list of push items into one batch push. DiscoverItems ends discovery early once every
 * item's device has answered. EditAndPush then takes each pending item, runs its values through
 * the edit rule against the device found, and collects the records that change (or every record
 * when forced). It sends those records in a single PushAll call and maps each returned exchange
 * back to its item. ExitCodeOf and FormatResults read only each item's outcome and result. Each
 * item carries its own record pointer and outcome, so the caller's vector is the only state these
 * functions share.
 */
#include "BulkPush.h"

#include <algorithm>
#include <map>

#include "CAPinfo.h"
#include "DeviceCsv.h"
#include "OutputText.h"
#include "StoreCommands.h"

namespace tervane::cli {
namespace {

// Marks an item as failed with the text that will appear in its RESULT column; both fields are
// read later by ExitCodeOf and FormatResults.
void Fail(PushItem& item, std::string result) {
  item.outcome = PushItem::Outcome::Failed;
  item.result = std::move(result);
}

}  // namespace

// Runs one discovery. The done callback ends it early once every item's MAC is among the devices
// shown, so a file naming only present devices rarely waits the full time.
void DiscoverItems(CliSession& session, const std::vector<PushItem>& items, CliSession::Duration wait) {
  std::size_t found = 0;
  session.Discover(wait, [&] {
    // Cheap enough: only looks again when a device was added.
    if (session.Devices().size() == found) return false;
    found = session.Devices().size();
    return std::all_of(items.begin(), items.end(),
                       [&](const PushItem& i) { return session.FindDiscovered(i.mac) != nullptr; });
  });
}

// Leaves each item Done, Failed or NotFound. Only the items that reach the push are still Pending
// when the loop ends, and the second loop settles each of them from its exchange.
void EditAndPush(CliSession& session, std::vector<PushItem>& items, const CommonOptions& options) {
  std::vector<CAPinfo*> records;
  std::vector<PushItem*> pushed;
  for (PushItem& item : items) {
    // Items already settled, such as assign's not-found MACs, keep the outcome and result they
    // were given.
    if (item.outcome != PushItem::Outcome::Pending) continue;
    item.record = session.FindDiscovered(item.mac);
    if (item.record == nullptr) {
      item.outcome = PushItem::Outcome::NotFound;
      item.result = "not found";
      continue;
    }
    // The rule Tervane's Import follows: a line that leaves the device's
    // settings as they are sends nothing (and so reboots nothing).
    const provisioning::DeviceEdit edit = provisioning::EditForDevice(*item.record, item.values);
    if (!edit.refusal.empty()) {
      Fail(item, "refused: " + edit.refusal);
      continue;
    }
    if (!edit.changes && !options.force) {
      item.outcome = PushItem::Outcome::Done;
      item.result = "unchanged";
      continue;
    }
    // The in-memory record is overwritten before sending, because PushAll sends the record's own
    // fields. In a dry run this only feeds the summary text.
    item.record->Assign(edit.edited);
    if (options.dryRun) {
      item.outcome = PushItem::Outcome::Done;
      item.result = "would send " + provisioning::SettingsSummary(*item.record);
      continue;
    }
    // records and pushed grow together, so index i in PushAll's results belongs to pushed[i].
    records.push_back(item.record);
    pushed.push_back(&item);
  }
  if (records.empty()) return;

  // One push to all devices; the push engine decides each one's outcome,
  // with verification when asked for.
  const SendWatch sends(session);
  // The watch covers only this push, so a push that sent nothing is told apart from an earlier
  // failed probe.
  const std::vector<PushExchange> results = session.PushAll(records, options.wait, options.verify);
  // A push of which nothing went out reached no device: there is nothing to record.
  if (sends.Failure().empty()) RecordPushes(options, results);
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    const PushExchange& e = results[i];
    PushItem& item = *pushed[i];
    // Exchange id 0 means the record was not sent. When the session holds a message, the last one
    // becomes the reason; otherwise the text is "not sent".
    if (e.id == 0) {
      Fail(item, session.Messages().empty() ? "not sent" : "refused: " + session.Messages().back());
      continue;
    }
    switch (e.outcome) {
      case PushOutcome::Acknowledged:
        item.outcome = PushItem::Outcome::Done;
        item.result = "ok";
        break;
      case PushOutcome::Verified:
        item.outcome = PushItem::Outcome::Done;
        item.result = "verified";
        break;
      case PushOutcome::NotVerified:
        Fail(item, OutcomeText(e));
        break;
      // Any other outcome, such as the acknowledgement wait running out, counts as "no answer".
      default:
        Fail(item, "no answer");
        break;
    }
  }
}

// Priority decides the code: one NotFound gives 3 even when others failed. A Pending item counts
// as a failure. Example: outcomes {Done, Failed, NotFound} give 3, and {Done, Failed} give 1.
int ExitCodeOf(const std::vector<PushItem>& items) {
  auto any = [&](PushItem::Outcome o) {
    return std::any_of(items.begin(), items.end(), [&](const PushItem& i) { return i.outcome == o; });
  };
  if (any(PushItem::Outcome::NotFound)) return kExitNotFound;
  if (any(PushItem::Outcome::Failed) || any(PushItem::Outcome::Pending)) return kExitDeviceFailed;
  return kExitOk;
}

std::string FormatResults(const std::vector<PushItem>& items, const std::string& format, bool withLines) {
  if (format == "json") {
    std::vector<JsonObject> objects;
    for (const PushItem& item : items) {
      JsonObject& object = objects.emplace_back();
      // In JSON the line is written through the third member (a number), while mac and result go
      // through the second (text).
      if (withLines) object.push_back({"line", {}, item.line});
      object.push_back({"mac", item.mac, std::nullopt});
      object.push_back({"result", item.result, std::nullopt});
    }
    return FormatJsonArray(objects);
  }
  std::vector<std::vector<std::string>> rows;
  for (const PushItem& item : items) {
    std::vector<std::string> row;
    if (withLines) row.push_back(std::to_string(item.line));
    row.push_back(item.mac);
    row.push_back(item.result);
    rows.push_back(std::move(row));
  }
  std::vector<std::string> header = {"line", "mac", "result"};
  // Without file lines the "line" header is dropped, which keeps the header in step with the rows
  // built above.
  if (!withLines) header.erase(header.begin());
  // Passes whether stdout is a terminal, which lets the CSV writer treat device text differently
  // for a terminal than for a file or pipe.
  if (format == "csv") return provisioning::CsvOfDeviceText(header, rows, StdoutIsTerminal());
  // Table headers are shown upper-case: LINE, MAC, RESULT.
  for (std::string& h : header) std::transform(h.begin(), h.end(), h.begin(), ::toupper);
  return FormatTextTable(header, rows);
}

}  // namespace tervane::cli
