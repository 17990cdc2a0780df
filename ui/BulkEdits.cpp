/*
 * Moves device settings between the grid and CSV files and plans consecutive addresses for the
 * selected rows. Export turns each shown row into a provisioning::DeviceRow and writes the whole
 * file. Import parses the file into ApplyLines, finds each line's row through a MAC index and
 * edits a copy of the row's record, which replaces the record only when the settings summary
 * differs. Assignment checks the typed fields, gathers the selected devices and every taken
 * address for provisioning::PlanAddresses, and later writes each planned address back by MAC
 * through the same EditRow path.
 */
#include "BulkEdits.h"

#include <algorithm>
#include <unordered_map>

#include "ApplyPlan.h"
#include "CAPinfo.h"
#include "DeviceColumns.h"
#include "DeviceCsv.h"
#include "EditRules.h"
#include "Latin1.h"
#include "MacText.h"
#include "SettingsChecks.h"
#include "WholeFile.h"
#include "gxListCtrl.h"

namespace tervane {

namespace {

QString Utf8Text(const std::string& latin1) { return FromLatin1(latin1); }

// The row's own values as a device list row: a device's record, or the
// texts of a row read from a document.
provisioning::DeviceRow RowOfGrid(const gxListCtrl& grid, int row) {
  // A row with a record exports the record's own values; only a row without one falls back to its
  // cell texts, turned back into Latin-1.
  if (const CAPinfo* record = grid.GetItemData(row)) return provisioning::RowOf(*record);
  provisioning::DeviceRow out;
  out.type = ToLatin1(grid.GetItemText(row, kColType));
  out.mac = ToLatin1(grid.GetItemText(row, kColMac));
  out.ip = ToLatin1(grid.GetItemText(row, kColIp));
  out.mask = ToLatin1(grid.GetItemText(row, kColMask));
  out.gateway = ToLatin1(grid.GetItemText(row, kColGateway));
  out.name = ToLatin1(grid.GetItemText(row, kColDevName));
  out.ssid = ToLatin1(grid.GetItemText(row, kColSsid));
  out.channel = ToLatin1(grid.GetItemText(row, kColChannel));
  return out;
}

// The cells an edit may change, from the record; the DHCP and Reboot boxes
// read the record themselves and only need painting.
void ShowRecordInRow(gxListCtrl& grid, int row) {
  // A row without a record keeps its texts as they are.
  const CAPinfo* record = grid.GetItemData(row);
  if (record == nullptr) return;
  for (int column : {kColIp, kColMask, kColGateway, kColDevName, kColChannel})
    grid.SetItemText(row, column, CellText(*record, column));
  grid.RedrawCell(row, -1);
}

// Applies the values to the row's record, all or none. Returns the refusal;
// `changed` tells whether the settings the device would be sent differ.
std::string EditRow(gxListCtrl& grid, int row, const std::vector<provisioning::FieldValue>& values, bool& changed) {
  changed = false;
  // Callers pass only rows with a record: ApplyImportLines checks for null first, and
  // ApplyAssignment finds its row through a record's MAC.
  CAPinfo* record = grid.GetItemData(row);
  // The values go to a copy first, so a refusal partway through the list leaves the record
  // untouched; Assign copies the edit back only when every value passed.
  CAPinfo edited = *record;
  std::string why = provisioning::ApplyValues(edited, values);
  if (!why.empty()) return why;
  // Values equal to the record's are no edit: the row stays as it was.
  if (provisioning::SettingsSummary(edited) == provisioning::SettingsSummary(*record)) return {};
  record->Assign(edited);
  changed = true;
  ShowRecordInRow(grid, row);
  return {};
}

}  // namespace

bool ExportGrid(const gxListCtrl& grid, const QString& path, bool selectedOnly, QString* error) {
  std::vector<provisioning::DeviceRow> rows;
  for (int r = 0; r < grid.GetItemCount(); ++r) {
    // What the filter shows, as every command takes it.
    if (grid.isRowHidden(r)) continue;
    // With selectedOnly, a selected row the filter hides is still left out.
    if (!selectedOnly || grid.GetItemSelected(r)) rows.push_back(RowOfGrid(grid, r));
  }
  const std::string bytes = provisioning::FormatCsv(rows);
  return WriteWholeFile(path, bytes, error);
}

bool ReadImportFile(const QString& path, std::vector<provisioning::ApplyLine>& lines, QString* error) {
  lines.clear();
  // The size limit and its message go to ReadWholeFile; an empty result ends the read with
  // whatever it put in `error`.
  const std::optional<QByteArray> read =
      ReadWholeFile(path, kMaxImportBytes, QStringLiteral("the file is too large to be a list of devices"), error);
  if (!read) return false;
  const QByteArray& bytes = *read;
  provisioning::CsvError csvError;
  // The bytes are parsed as they are; the view lives only as long as `read`.
  if (!provisioning::ReadApplyFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), lines,
                                   csvError)) {
    if (error) *error = QStringLiteral("line %1: %2").arg(csvError.line).arg(QString::fromStdString(csvError.message));
    // Lines parsed before the bad one are dropped, so a refused file is never applied in part.
    lines.clear();
    return false;
  }
  return true;
}

bool ImportIntoGrid(gxListCtrl& grid, const QString& path, ImportReport& report, QString* error) {
  // Cleared first, so a refused file leaves an empty report.
  report = {};
  std::vector<provisioning::ApplyLine> lines;
  if (!ReadImportFile(path, lines, error)) return false;
  ApplyImportLines(grid, lines, report);
  return true;
}

void ApplyImportLines(gxListCtrl& grid, const std::vector<provisioning::ApplyLine>& lines, ImportReport& report) {
  report = {};
  // Each row once into the index; the first row of a MAC is the one a line edits.
  std::unordered_map<std::string, int> rowOfMac;
  rowOfMac.reserve(static_cast<std::size_t>(grid.GetItemCount()));
  // emplace never overwrites, so with two rows of one MAC the index keeps the upper one; lookups
  // go through the same MacKey.
  for (int r = 0; r < grid.GetItemCount(); ++r) rowOfMac.emplace(MacKey(ToLatin1(grid.GetItemText(r, kColMac))), r);
  auto refuse = [&report](int line, QString text) {
    // The count grows with every refusal, while only the first kListed are kept: 1500 refusals
    // give refusedCount 1500 and 1000 entries.
    if (report.refusedCount++ < ImportReport::kListed) report.refused.push_back({line, std::move(text)});
  };
  for (const provisioning::ApplyLine& line : lines) {
    const auto found = rowOfMac.find(MacKey(line.mac));
    const int row = found == rowOfMac.end() ? -1 : found->second;
    if (row < 0) {
      if (report.notFoundCount++ < ImportReport::kListed) report.notFound.push_back({line.line, Utf8Text(line.mac)});
      continue;
    }
    // A row with no record has nothing to edit, so the line is refused rather than counted as not
    // found.
    if (grid.GetItemData(row) == nullptr) {
      refuse(line.line,
             QStringLiteral("%1: the row holds no discovered device; refresh first").arg(Utf8Text(line.mac)));
      continue;
    }
    bool changed = false;
    // A refused line leaves the row as it was; an accepted line equal to the record counts neither
    // as changed nor as refused.
    if (std::string why = EditRow(grid, row, line.values, changed); !why.empty()) {
      refuse(line.line, FromLatin1(why));
    } else if (changed) {
      ++report.rowsChanged;
    }
  }
}

// The counts first, then the kept entries of each kind, each followed by how many more were
// counted than kept.
QString ImportReportText(const ImportReport& report) {
  QString text = QStringLiteral("Rows changed: %1\nValues refused: %2\nMACs not in the grid: %3\n")
                     .arg(report.rowsChanged)
                     .arg(report.refusedCount)
                     .arg(report.notFoundCount);
  for (const ImportReport::Entry& e : report.refused)
    text += QStringLiteral("\nline %1: refused: %2").arg(e.line).arg(e.text);
  // For example refusedCount 1500 with 1000 entries adds "... and 500 more refused".
  if (report.refusedCount > static_cast<int>(report.refused.size()))
    text +=
        QStringLiteral("\n... and %1 more refused").arg(report.refusedCount - static_cast<int>(report.refused.size()));
  for (const ImportReport::Entry& e : report.notFound)
    text += QStringLiteral("\nline %1: not in the grid: %2").arg(e.line).arg(e.text);
  if (report.notFoundCount > static_cast<int>(report.notFound.size())) {
    text += QStringLiteral("\n... and %1 more not in the grid")
                .arg(report.notFoundCount - static_cast<int>(report.notFound.size()));
  }
  return text;
}

std::vector<int> SelectedDeviceRows(const gxListCtrl& grid) {
  std::vector<int> rows;
  // Starting from -1 walks the selection top down, so the rows come in grid order; selected rows
  // without a record are skipped.
  for (int r = grid.GetNextSelectedItem(-1); r >= 0; r = grid.GetNextSelectedItem(r)) {
    if (grid.GetItemData(r) != nullptr) rows.push_back(r);
  }
  return rows;
}

namespace {

std::vector<provisioning::FieldValue> AssignValues(const AssignRequest& request, const std::string& address) {
  std::vector<provisioning::FieldValue> values;
  // Empty texts are left out, so an empty mask or gateway in the request leaves each device its
  // own.
  if (!address.empty()) values.push_back({kColIp, address});
  if (!request.mask.empty()) values.push_back({kColMask, request.mask});
  if (!request.gateway.empty()) values.push_back({kColGateway, request.gateway});
  return values;
}

// Ones, then zeros: the only masks whose network and broadcast addresses the
// plan can pass over.
bool IsNetworkMask(const std::string& text) {
  const auto mask = provisioning::ParseIpv4(text);
  if (!mask) return false;
  const std::uint32_t hosts = ~*mask;
  return (hosts & (hosts + 1)) == 0;
}

}  // namespace

bool PlanAssignment(const gxListCtrl& grid, const AssignRequest& request, const std::vector<std::string>& hostAddresses,
                    AssignPlan& plan, std::string& error) {
  // Cleared first, so on any refusal the caller sees no addresses.
  plan = {};
  if (request.first.empty()) {
    error = "Type the first address to give.";
    return false;
  }
  // Each field passes the strict edit rule before any row is planned, and
  // reads as four plain numbers: the rule lets "1/24" pass as 1, which the
  // plan could not count from.
  const struct {
    const std::string& value;
    int column;
    const char* label;
  } fields[] = {{request.first, kColIp, "First address"},
                {request.mask, kColMask, "Mask"},
                {request.gateway, kColGateway, "Gateway"}};
  for (const auto& field : fields) {
    if (field.value.empty()) continue;
    // A blank record takes each value alone, so only that field's own rule is tested; the scratch
    // record is then dropped.
    CAPinfo scratch;
    const EditResult result = ApplyEdit(scratch, field.column, field.value, {}, EditMode::Strict);
    std::string why = result.stored ? std::string() : result.message;
    // A value the edit rule stores can still fail ParseIpv4, and is then refused with
    // kAddressNotValid.
    if (why.empty() && !provisioning::ParseIpv4(field.value)) why = kAddressNotValid;
    if (!why.empty()) {
      error = std::string(field.label) + ": " + why;
      return false;
    }
  }
  if (!request.mask.empty() && !IsNetworkMask(request.mask)) {
    error = "Mask: " + request.mask + " is not a network mask (ones, then zeros, such as 255.255.255.0)";
    return false;
  }
  std::vector<provisioning::PlanDevice> devices;
  for (int r : SelectedDeviceRows(grid)) {
    const CAPinfo& record = *grid.GetItemData(r);
    // With no typed mask, the first selected device whose own mask fails IsNetworkMask stops the
    // plan, named by its MAC.
    if (request.mask.empty() && !IsNetworkMask(record.mask)) {
      error = "Mask: the mask of " + record.mac + " (\"" + record.mask +
              "\") is not a network mask; type the mask the devices are to have";
      return false;
    }
    // The old address is the record's; mask and gateway are the typed ones when given, else the
    // device's own.
    devices.push_back({record.mac, record.ip, request.mask.empty() ? record.mask : request.mask,
                       request.gateway.empty() ? record.gateway : request.gateway});
  }
  std::vector<provisioning::TakenAddress> taken;
  // Every row's address is taken, shown or hidden, with or without a record, labelled by the
  // record's MAC or else the MAC cell's text.
  for (int r = 0; r < grid.GetItemCount(); ++r) {
    const CAPinfo* record = grid.GetItemData(r);
    taken.push_back(
        {ToLatin1(grid.GetItemText(r, kColIp)), record ? record->mac : ToLatin1(grid.GetItemText(r, kColMac))});
  }
  // This host's addresses carry an empty MAC, since no row holds them.
  for (const std::string& address : hostAddresses) taken.push_back({address, ""});
  return provisioning::PlanAddresses(request.first, devices, taken, plan.addresses, error);
}

QString ApplyAssignment(gxListCtrl& grid, const AssignRequest& request, const AssignPlan& plan) {
  QString refusals;
  for (const provisioning::PlannedAddress& a : plan.addresses) {
    int row = -1;
    // Rows are found again by MAC from the top, as they may have moved since planning; the first
    // row whose record has that MAC is used.
    for (int r = 0; r < grid.GetItemCount() && row < 0; ++r) {
      if (const CAPinfo* record = grid.GetItemData(r); record != nullptr && record->mac == a.mac) row = r;
    }
    if (row < 0) continue;  // gone with a refresh
    bool changed = false;
    const std::string why = EditRow(grid, row, AssignValues(request, a.newAddress), changed);
    if (!why.empty()) refusals += QStringLiteral("%1: %2\n").arg(FromLatin1(a.mac), FromLatin1(why));
  }
  // trimmed drops the last newline; an empty text means no edit was refused.
  return refusals.trimmed();
}

}  // namespace tervane
