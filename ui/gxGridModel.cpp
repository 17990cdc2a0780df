/*
 * A table model for the AP grid. Each row either points to a device record, from which its text,
 * colours, check state and tool tips are worked out on each data() call, or holds texts of its own
 * and takes no edit. data() asks MarkedData for the live marks first and falls back to its own
 * role switch. setData sends every edit through ApplyEdit and then repaints the whole row. The
 * record-to-row index rowOf_ is rebuilt lazily whenever rowsIndexed_ is false: a sort, a removal
 * or an insert that does not append clears it. sort reorders rows_ stably and moves persistent
 * indexes between layoutAboutToBeChanged and layoutChanged.
 */
#include "gxGridModel.h"

#include <QBrush>
#include <QFont>
#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>

#include "CAPinfo.h"
#include "EditRules.h"
#include "Latin1.h"
#include "MessageKind.h"

namespace tervane {

gxGridModel::gxGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int gxGridModel::rowCount(const QModelIndex& parent) const {
  // A flat table, so no index has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int gxGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

bool gxGridModel::ValidCell(int row, int column) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 && column < static_cast<int>(headers_.size());
}

QVariant gxGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !ValidCell(index.row(), index.column())) return {};
  // Live marks come first: a valid value from MarkedData overrides the plain one below.
  if (QVariant marked = MarkedData(index, role); marked.isValid()) return marked;
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return Text(index.row(), column);
    case Qt::DecorationRole:
      // An image number outside the icon list shows no icon.
      if (column == kColType && row.image >= 0 && row.image < static_cast<int>(icons_.size())) {
        return icons_[static_cast<std::size_t>(row.image)];
      }
      return {};
    case Qt::ForegroundRole:
      // A row without a record is grey in every column.
      if (!row.record) return QBrush(kOfflineText);
      if (column == kColMac) {
        // The MAC's colour says the type: access points red, S bridges black, others yellow.
        if (IsAccessPointType(row.record->type)) return QBrush(kAccessPointMac);
        if (row.record->type == TypeLetter(DeviceType::ClientS)) return QBrush(kBridgeMac);
        return QBrush(kOtherMac);
      }
      return QBrush(kCellText);
    case Qt::FontRole:
      // An edit waiting for Update shows in italics.
      if (row.record && row.record->modified && column >= kColIp) {
        QFont font;
        font.setItalic(true);
        return font;
      }
      return {};
    case Qt::BackgroundRole:
      // Columns up to and including MAC use the key background.
      return QBrush(column <= kColMac ? kKeyColumnsBackground : kCellBackground);
    case Qt::ToolTipRole: {
      // The cell's text; the MAC cell also tells where the device answered,
      // a typed SSID that it stays in the grid; then the row's note.
      QString text = Text(index.row(), column);
      if (column == kColMac && !text.isEmpty() && row.record != nullptr && !row.record->interfaceName.empty())
        text += QStringLiteral(" on interface %1").arg(FromLatin1(row.record->interfaceName));
      // With several passwords, which one the device took: never its text.
      if (column == kColMac && row.record != nullptr && row.record->keySlot < keyPhrases_.size())
        text += QStringLiteral("\nanswered to %1").arg(keyPhrases_[static_cast<qsizetype>(row.record->keySlot)]);
      if (column == kColSsid && row.record != nullptr && SsidTyped(*row.record)) {
        text += QLatin1Char('\n') + SsidNotSent();
        if (CarriesSsid(row.record->format))
          text += QStringLiteral(" The device keeps \"%1\".").arg(FromLatin1(row.record->reported.ssid));
      }
      // For example, text "x" with note "no answer" gives "x\nno answer"; an empty text gives the
      // note alone.
      if (row.note.isEmpty()) return text;
      return text.isEmpty() ? row.note : text + QLatin1Char('\n') + row.note;
    }
    case CheckedRole:
      if (!row.record) return false;
      // DHCP counts as on only when the record's text is exactly "1"; Reboot counts as on when it
      // is nonzero.
      if (column == kColDhcp) return row.record->dhcp == "1";
      if (column == kColReboot) return row.record->reboot != 0;
      return {};
    default:
      return {};
  }
}

bool gxGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Cleared first, so a refusal below that sets no message leaves LastRefusal() empty.
  lastRefusal_.clear();
  if (!index.isValid() || !ValidCell(index.row(), index.column())) return false;
  CAPinfo* record = rows_[static_cast<std::size_t>(index.row())].record;
  if (record == nullptr) return false;
  const int column = index.column();
  std::string text;
  EditMode mode = EditMode::Grid;
  if (role == CheckedRole) {
    if (column != kColDhcp && column != kColReboot) return false;
    // One character pushed: assigning a literal here trips a false -Wrestrict warning of GCC 12.
    text.push_back(value.toBool() ? '1' : '0');
  } else if (role == Qt::EditRole || role == ListEditRole) {
    const QString typed = value.toString();
    // Text outside Latin-1 is refused without a message.
    if (!IsLatin1(typed)) return false;
    text = ToLatin1(typed);
    if (role == ListEditRole) mode = EditMode::GridList;
  } else {
    return false;
  }
  // ApplyEdit decides whether the value is stored; it also receives what the cell shows now.
  const EditResult result = ApplyEdit(*record, column, text, ToLatin1(Text(index.row(), column)), mode);
  if (!result.stored) {
    lastRefusal_ = FromLatin1(result.message);
    return false;
  }
  // The whole row: the pending mark, and DHCP when an address turned it off.
  RowChanged(index.row());
  return true;
}

Qt::ItemFlags gxGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (!index.isValid() || Record(index.row()) == nullptr) return flags;
  // Only device rows become editable, and only from column kColIp on.
  if (index.column() >= kColIp) flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant gxGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and out-of-range sections fall back to the base class.
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headers_.size())) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return headers_[static_cast<std::size_t>(section)];
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

int gxGridModel::InsertColumn(int index, const QString& header) {
  index = std::clamp(index, 0, static_cast<int>(headers_.size()));
  beginInsertColumns({}, index, index);
  headers_.insert(headers_.begin() + index, header);
  // Each row gets an empty text at the same position, so it keeps one text per header.
  for (Row& row : rows_) row.texts.insert(row.texts.begin() + index, QString());
  endInsertColumns();
  return index;
}

int gxGridModel::InsertRow(int index, int image, CAPinfo* record, const QString& firstText) {
  index = std::clamp(index, 0, static_cast<int>(rows_.size()));
  Row row;
  row.texts.resize(headers_.size());
  // firstText fills column 0 only; with no columns it is dropped.
  if (!row.texts.empty()) row.texts[0] = firstText;
  row.image = image;
  row.record = record;
  beginInsertRows({}, index, index);
  // Read before the insert, while rows_.size() is still the old count.
  const bool atEnd = index == static_cast<int>(rows_.size());
  rows_.insert(rows_.begin() + index, std::move(row));
  rowsInSortOrder_ = false;  // a new row is not placed by the sort
  // Rows arrive at the end in a burst: the index grows with them.
  if (rowsIndexed_ && atEnd && record != nullptr) {
    rowOf_.emplace(record, index);
  } else {
    // Otherwise later rows shift, or there is no record to index, so the index is rebuilt on the
    // next lookup.
    rowsIndexed_ = false;
  }
  endInsertRows();
  return index;
}

void gxGridModel::Clear() {
  beginResetModel();
  rows_.clear();
  rowOf_.clear();
  offlineRowOf_.clear();
  // An empty index matches the empty rows, so it counts as built. Headers are kept.
  rowsIndexed_ = true;
  rowsInSortOrder_ = false;
  endResetModel();
}

bool gxGridModel::SetText(int row, int column, const QString& text) {
  if (!ValidCell(row, column)) return false;
  if (rows_[static_cast<std::size_t>(row)].record != nullptr) return false;  // shows its record
  QString& cell = rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
  // An unchanged text succeeds without a signal.
  if (cell == text) return true;
  cell = text;
  const QModelIndex at = index(row, column);
  emit dataChanged(at, at, {Qt::DisplayRole});
  return true;
}

QString gxGridModel::Text(int row, int column) const {
  if (!ValidCell(row, column)) return {};
  const Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.record == nullptr) return r.texts[static_cast<std::size_t>(column)];
  // Type shows an image, DHCP and Reboot a box: no text.
  if (column == kColType || column == kColDhcp || column == kColReboot) return {};
  return FromLatin1(tervane::CellText(*r.record, column));
}

bool gxGridModel::SetImage(int row, int image) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  rows_[static_cast<std::size_t>(row)].image = image;
  if (!headers_.empty()) {
    const QModelIndex at = index(row, kColType);
    // Only the Type cell's decoration is refreshed.
    emit dataChanged(at, at, {Qt::DecorationRole});
  }
  return true;
}

int gxGridModel::Image(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return -1;
  return rows_[static_cast<std::size_t>(row)].image;
}

CAPinfo* gxGridModel::Record(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[static_cast<std::size_t>(row)].record;
}

void gxGridModel::IndexRows() const {
  rowOf_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // If a record appears twice, emplace keeps its first row.
    if (rows_[i].record) rowOf_.emplace(rows_[i].record, static_cast<int>(i));
  }
  rowsIndexed_ = true;
}

int gxGridModel::RowOfRecord(const CAPinfo* record) const {
  if (record == nullptr) return -1;
  // The index is rebuilt lazily on the first lookup after rows moved.
  if (!rowsIndexed_) IndexRows();
  const auto at = rowOf_.find(record);
  return at == rowOf_.end() ? -1 : at->second;
}

void gxGridModel::SetIcons(std::vector<QIcon> icons) {
  icons_ = std::move(icons);
  if (!rows_.empty() && !headers_.empty()) {
    emit dataChanged(index(0, kColType), index(static_cast<int>(rows_.size()) - 1, kColType), {Qt::DecorationRole});
  }
}

QString gxGridModel::CellText(int row, int column) const {
  if (!ValidCell(row, column)) return {};
  const Row& r = rows_[static_cast<std::size_t>(row)];
  // Unlike Text(), Type, DHCP and Reboot give the record's value here too.
  if (r.record) return FromLatin1(tervane::CellText(*r.record, column));
  return r.texts[static_cast<std::size_t>(column)];
}

QString gxGridModel::RowsAsText(const std::vector<int>& rows) const {
  QString text;
  // The header line comes first: headers Type and MAC start the text with "Type\tMAC\n". A row
  // number out of range still gives its tabs, with empty cells.
  for (int c = 0; c < columnCount(); ++c) {
    if (c > 0) text += QLatin1Char('\t');
    text += headers_[static_cast<std::size_t>(c)];
  }
  text += QLatin1Char('\n');
  for (int row : rows) {
    for (int c = 0; c < columnCount(); ++c) {
      if (c > 0) text += QLatin1Char('\t');
      text += CellText(row, c);
    }
    text += QLatin1Char('\n');
  }
  return text;
}

QString gxGridModel::SsidNotSent() {
  return QStringLiteral(
      "The SSID is not sent to the device: Update sends IP, Mask, Gateway, Dev Name, Ch, DHCP "
      "and Reboot.");
}

bool gxGridModel::SsidTyped(const CAPinfo& record) { return record.ssid != record.reported.ssid; }

bool gxGridModel::SetNote(int row, const QString& note) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  // Emits nothing; data() reads the note whenever a tool tip is asked for.
  rows_[static_cast<std::size_t>(row)].note = note;
  return true;
}

QString gxGridModel::Note(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(row)].note;
}

void gxGridModel::RowChanged(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || headers_.empty()) return;
  // Names no roles, so colours, fonts, check boxes and text all repaint.
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool gxGridModel::SetChecked(int row, int column, bool checked) {
  // Same rules and refusals as setData with CheckedRole.
  return setData(index(row, column), checked, CheckedRole);
}

namespace {

// Compares two byte texts ignoring the case of A to Z.
int CompareNoCase(const std::string& a, const std::string& b) {
  // For example, "ab" and "AB" compare equal, and "ab" comes before "abc" because the shorter text
  // runs out first.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool gxGridModel::Sorts(int column) {
  return column == kColType || column == kColMac || column == kColIp || column == kColDevName;
}

int gxGridModel::CompareRows(const CAPinfo& first, const CAPinfo& second) const {
  int result = 0;
  switch (m_nSortCol) {
    case kColType:
      result = first.type > second.type ? 1 : first.type == second.type ? 0 : -1;
      break;
    case kColMac:
      result = CompareNoCase(first.mac, second.mac);
      break;
    case kColIp:
      result = CompareNoCase(first.ip, second.ip);
      break;
    case kColDevName:
      result = CompareNoCase(first.devName, second.devName);
      break;
    default:
      result = 0;
  }
  // Descending negates the result.
  return m_bAscending ? result : -result;
}

void gxGridModel::sort(int column, Qt::SortOrder order) {
  m_nSortCol = column;
  m_bAscending = order == Qt::AscendingOrder;
  auto less = [this](const CAPinfo* a, const CAPinfo* b) {
    // Rows without a record go after the others in both directions, since this test is not
    // negated; two such rows compare equal.
    if (!a || !b) return a != nullptr && b == nullptr;
    return CompareRows(*a, *b) < 0;
  };
  const int count = static_cast<int>(rows_.size());
  std::vector<int> sortedRows(rows_.size());
  // Row numbers are sorted instead of rows, so the old-to-new map for persistent indexes can be
  // built. For example, MACs c, a, none, b ascending give sortedRows 1, 3, 0, 2.
  std::iota(sortedRows.begin(), sortedRows.end(), 0);
  std::stable_sort(sortedRows.begin(), sortedRows.end(), [&](int a, int b) {
    return less(rows_[static_cast<std::size_t>(a)].record, rows_[static_cast<std::size_t>(b)].record);
  });

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(rows_.size());
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (int i = 0; i < count; ++i) {
    // newRowOf maps each old row to its new one. In the example, old 1 goes to 0, 3 to 1, 0 to 2
    // and 2 to 3.
    newRowOf[static_cast<std::size_t>(sortedRows[static_cast<std::size_t>(i)])] = i;
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(sortedRows[static_cast<std::size_t>(i)])]));
  }
  rows_ = std::move(sorted);
  // Rows moved, so rowOf_ is rebuilt on the next lookup, and OfflineRowOf finds its entries stale
  // and rebuilds them.
  rowsIndexed_ = false;
  rowsInSortOrder_ = true;
  // Persistent indexes still hold old row numbers. Each one moves to its row's new place before
  // layoutChanged, so selections follow the rows.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old : before) {
    after.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace tervane
