#include "BulkPush.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <map>

#include "CAPinfo.h"
#include "Csv.h"
#include "DeviceText.h"

namespace tervane::cli {
namespace {

using provisioning::PrintableLatin1;
using provisioning::Utf8FromLatin1;

std::string Safe(const std::string& latin1) { return Utf8FromLatin1(PrintableLatin1(latin1)); }

void Fail(PushItem& item, std::string result) {
  item.outcome = PushItem::Outcome::Failed;
  item.result = std::move(result);
}

}  // namespace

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

void EditAndPush(CliSession& session, std::vector<PushItem>& items, const CommonOptions& options) {
  std::vector<CAPinfo*> records;
  std::vector<PushItem*> pushed;
  for (PushItem& item : items) {
    if (item.outcome != PushItem::Outcome::Pending) continue;
    item.record = session.FindDiscovered(item.mac);
    if (item.record == nullptr) {
      item.outcome = PushItem::Outcome::NotFound;
      item.result = "not found";
      continue;
    }
    if (std::string why = provisioning::ApplyValues(*item.record, item.values); !why.empty()) {
      Fail(item, "refused: " + why);
      continue;
    }
    if (options.dryRun) {
      item.outcome = PushItem::Outcome::Done;
      item.result = "would send " + provisioning::SettingsSummary(*item.record);
      continue;
    }
    records.push_back(item.record);
    pushed.push_back(&item);
  }
  if (records.empty()) return;

  // One push to all devices; the push engine decides each one's outcome,
  // with verification when asked for.
  const std::vector<PushExchange> results = session.PushAll(records, options.wait, options.verify);
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    const PushExchange& e = results[i];
    PushItem& item = *pushed[i];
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
      default:
        Fail(item, "no answer");
        break;
    }
  }
}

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
    QJsonArray array;
    for (const PushItem& item : items) {
      QJsonObject object;
      if (withLines) object.insert("line", item.line);
      object.insert("mac", QString::fromLatin1(item.mac.data(), static_cast<qsizetype>(item.mac.size())));
      object.insert("result", QString::fromLatin1(item.result.data(), static_cast<qsizetype>(item.result.size())));
      array.append(object);
    }
    if (array.isEmpty()) return "[]\n";
    return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
  }
  std::vector<std::vector<std::string>> rows;
  for (const PushItem& item : items) {
    std::vector<std::string> row;
    if (withLines) row.push_back(std::to_string(item.line));
    row.push_back(Safe(item.mac));
    row.push_back(Safe(item.result));
    rows.push_back(std::move(row));
  }
  std::vector<std::string> header = {"line", "mac", "result"};
  if (!withLines) header.erase(header.begin());
  std::string out;
  if (format == "csv") {
    out = provisioning::CsvLine(header);
    for (const auto& row : rows) out += provisioning::CsvLine(row);
    return out;
  }
  for (std::string& h : header) std::transform(h.begin(), h.end(), h.begin(), ::toupper);
  return FormatTextTable(header, rows);
}

std::string FormatTextTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  // Widths in bytes of the printed text; device text beyond ASCII may shift a column.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      if (c + 1 < cells.size()) text += std::string(width[c] - cells[c].size() + 2, ' ');
    }
    return text + "\n";
  };
  std::string out = line(header);
  for (const auto& row : rows) out += line(row);
  return out;
}

}  // namespace tervane::cli
