// The grid model's share of the live inventory: the marks a watch or the
// inventory's rounds put on rows (new, changed cells, missing), rows of
// devices that are not on the network, and rows inserted a batch at a time.
#include <QBrush>
#include <QFont>
#include <algorithm>

#include "CAPinfo.h"
#include "Latin1.h"
#include "MacText.h"
#include "gxGridModel.h"

namespace tervane {

// Consulted by data() before its own roles. An invalid result lets data() answer as it would for
// an unmarked row. markedDataBusy_ is set around the tool tip's nested data() call, so that call
// skips the marks and returns the plain tip.
QVariant gxGridModel::MarkedData(const QModelIndex& index, int role) const {
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  const RowMarks& m = row.marks;
  if (!m.Any() || markedDataBusy_) return {};
  const int column = index.column();
  // Bit n of changed marks column n: changed 0b100 marks only column 2.
  const bool changedCell = (m.changed >> column) & 1U;
  switch (role) {
    case Qt::ForegroundRole:
      // Silent, as a row not on the network is.
      if (m.missing) return QBrush(kOfflineText);
      return {};
    case Qt::FontRole: {
      // A new row is bold in every cell, an old row only in its changed cells. The italic rule is
      // applied again here because this font replaces the one data() would give.
      if (!m.isNew && !changedCell) return {};
      QFont font;
      font.setBold(true);
      // An edit waiting for Update still shows in italics.
      font.setItalic(row.record != nullptr && row.record->modified && column >= kColIp);
      return font;
    }
    case Qt::BackgroundRole:
      // The DHCP and Reboot cells keep their plain background even when they changed.
      if (changedCell && column != kColDhcp && column != kColReboot) return QBrush(kChangedBackground);
      return {};
    case Qt::ToolTipRole: {
      // What the row shows anyway, then what was marked.
      markedDataBusy_ = true;
      QString tip = data(index, role).toString();
      markedDataBusy_ = false;
      // The new line shows in every cell, the change line only in changed cells and the MAC cell,
      // and the missing line in every cell. Empty lines are skipped. For example, plain tip "x"
      // with newTip "n" gives "x\nn".
      for (const QString* line :
           {&m.newTip, changedCell || column == kColMac ? &m.changedTip : nullptr, &m.missingTip}) {
        if (line == nullptr || line->isEmpty()) continue;
        if (!tip.isEmpty()) tip += QLatin1Char('\n');
        tip += *line;
      }
      return tip;
    }
    default:
      return {};
  }
}

gxGridModel::RowMarks gxGridModel::Marks(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(row)].marks;
}

bool gxGridModel::IsMissing(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(row)].marks.missing;
}

void gxGridModel::MarksChanged(int row, bool lookedAt) {
  // Without headers there is no column to build an index from, so nothing is signalled.
  if (headers_.empty()) return;
  if (lookedAt) {
    // Naming only LookedAtRole lets a filter tell a look from a real change; every other mark
    // change repaints all roles through RowChanged.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {LookedAtRole});
  } else {
    RowChanged(row);
  }
}

void gxGridModel::MarkNew(int row, const QString& tip) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  RowMarks& m = rows_[static_cast<std::size_t>(row)].marks;
  m.isNew = true;
  // A second MarkNew replaces the earlier tip instead of adding to it.
  m.newTip = tip;
  MarksChanged(row, false);
}

void gxGridModel::MarkChanged(int row, std::uint32_t columns, const QString& tip) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || columns == 0) return;
  RowMarks& m = rows_[static_cast<std::size_t>(row)].marks;
  m.changed |= columns;
  // The newest change first; those not yet looked at stay below it.
  m.changedTip = m.changedTip.isEmpty() ? tip : tip + QLatin1Char('\n') + m.changedTip;
  MarksChanged(row, false);
}

void gxGridModel::MarkMissing(int row, bool missing, const QString& tip) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  RowMarks& m = rows_[static_cast<std::size_t>(row)].marks;
  // Nothing changed, so there is no repaint; clearing the mark also drops its tip.
  if (m.missing == missing && m.missingTip == tip) return;
  m.missing = missing;
  m.missingTip = missing ? tip : QString();
  MarksChanged(row, false);
}

void gxGridModel::ClearLookedAt(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  RowMarks& m = rows_[static_cast<std::size_t>(row)].marks;
  // The missing mark survives a look. With no new or changed mark there is nothing to clear or
  // signal.
  if (!m.isNew && m.changed == 0) return;
  m.isNew = false;
  m.changed = 0;
  m.newTip.clear();
  m.changedTip.clear();
  MarksChanged(row, true);
}

int gxGridModel::AppendOfflineRows(std::vector<OfflineRow> rows) {
  // Returns the first appended row, or the row count when nothing is appended.
  const int first = static_cast<int>(rows_.size());
  if (rows.empty()) return first;
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.reserve(rows_.size() + rows.size());
  for (OfflineRow& o : rows) {
    Row row;
    row.texts = std::move(o.texts);
    // Keeps one text per header, padding with empty texts or cutting extras.
    row.texts.resize(headers_.size());
    row.image = o.image;
    row.note = std::move(o.note);
    const int at = static_cast<int>(rows_.size());
    // Keyed by the MAC text's MacKey; a later row with the same key replaces the entry. Rows go at
    // the end, so the positions in rowOf_ stay valid.
    if (kColMac < static_cast<int>(row.texts.size())) offlineRowOf_[MacKey(ToLatin1(row.texts[kColMac]))] = at;
    rows_.push_back(std::move(row));
  }
  endInsertRows();
  return first;
}

int gxGridModel::OfflineRowOf(const std::string& macKey) const {
  if (offlineRowOf_.empty()) return -1;
  // An entry is trusted only while its row still has no record and still shows the same MAC key.
  auto valid = [&](int row) {
    return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(row)].record == nullptr &&
           kColMac < static_cast<int>(headers_.size()) &&
           MacKey(ToLatin1(rows_[static_cast<std::size_t>(row)].texts[kColMac])) == macKey;
  };
  auto at = offlineRowOf_.find(macKey);
  if (at == offlineRowOf_.end()) return -1;
  if (valid(at->second)) return at->second;
  // The rows moved (a sort, a row inserted above): find them all again.
  std::unordered_map<std::string, int> again;
  for (const auto& [key, stale] : offlineRowOf_) again.emplace(key, -1);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].record != nullptr || kColMac >= static_cast<int>(rows_[i].texts.size())) continue;
    auto entry = again.find(MacKey(ToLatin1(rows_[i].texts[kColMac])));
    if (entry != again.end()) entry->second = static_cast<int>(i);
  }
  std::erase_if(again, [](const auto& entry) { return entry.second < 0; });
  offlineRowOf_ = std::move(again);
  at = offlineRowOf_.find(macKey);
  return at == offlineRowOf_.end() ? -1 : at->second;
}

int gxGridModel::OfflineRowCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.record == nullptr; }));
}

bool gxGridModel::AttachRecord(int row, int image, CAPinfo* record) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || record == nullptr) return false;
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.record != nullptr) return false;
  // The row leaves the offline index. Its texts are emptied because Text() reads the record from
  // now on; the new and changed marks stay.
  if (kColMac < static_cast<int>(r.texts.size())) offlineRowOf_.erase(MacKey(ToLatin1(r.texts[kColMac])));
  r.record = record;
  r.image = image;
  r.note.clear();
  r.marks.missing = false;
  r.marks.missingTip.clear();
  std::fill(r.texts.begin(), r.texts.end(), QString());
  // An unindexed rowOf_ picks the row up when it is next rebuilt.
  if (rowsIndexed_) rowOf_.emplace(record, row);
  RowChanged(row);
  return true;
}

void gxGridModel::RemoveOfflineRows() {
  std::vector<int> rows;
  std::vector<std::string> keys;
  // Keys are copied first because OfflineRowOf may rebuild offlineRowOf_ while this loop runs;
  // each key is then resolved to its current row.
  for (const auto& [key, row] : offlineRowOf_) keys.push_back(key);
  for (const std::string& key : keys) {
    if (const int row = OfflineRowOf(key); row >= 0) rows.push_back(row);
  }
  offlineRowOf_.clear();
  std::sort(rows.begin(), rows.end());
  // From the bottom, a run of neighbouring rows at a time.
  for (std::size_t end = rows.size(); end > 0;) {
    std::size_t begin = end - 1;
    while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
    const int first = rows[begin], last = rows[end - 1];
    beginRemoveRows({}, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    // Later rows shifted, so the record index must be rebuilt.
    rowsIndexed_ = false;
    endRemoveRows();
    end = begin;
  }
}

int gxGridModel::InsertRows(int index, const std::vector<DeviceRow>& rows) {
  index = std::clamp(index, 0, static_cast<int>(rows_.size()));
  if (rows.empty()) return index;
  const bool atEnd = index == static_cast<int>(rows_.size());
  beginInsertRows({}, index, index + static_cast<int>(rows.size()) - 1);
  std::vector<Row> block(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // New rows start with empty texts, one per header; their cells show their records.
    block[i].texts.resize(headers_.size());
    block[i].image = rows[i].image;
    block[i].record = rows[i].record;
  }
  rows_.insert(rows_.begin() + index, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  // A burst arrives at the end: the index grows with it.
  if (rowsIndexed_ && atEnd) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].record != nullptr) rowOf_.emplace(rows[i].record, index + static_cast<int>(i));
    }
  } else {
    // An insert anywhere else shifts later rows, so the record index is stale.
    rowsIndexed_ = false;
  }
  endInsertRows();
  return index;
}

}  // namespace tervane
