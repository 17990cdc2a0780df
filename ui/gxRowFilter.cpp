#include "gxRowFilter.h"

#include <QHeaderView>
#include <QTableView>
#include <array>

#include "CAPinfo.h"
#include "DeviceColumns.h"
#include "gxGridModel.h"

namespace tervane {
namespace {

// Lower case of each Latin-1 character (A-Z and the accented capitals).
const std::array<char, 256>& LowerTable() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) {
      int lower = c;
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) lower = c + 0x20;
      t[static_cast<std::size_t>(c)] = static_cast<char>(lower);
    }
    return t;
  }();
  return table;
}

// Whether `text` holds `needle` (lower case already), letter case aside.
bool HoldsLower(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  const auto& lower = LowerTable();
  const char first = needle.front();
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (lower[static_cast<unsigned char>(text[i])] != first) continue;
    std::size_t j = 1;
    while (j < needle.size() && lower[static_cast<unsigned char>(text[i + j])] == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

// Between two cells of a line: no typed text can span it.
constexpr char kCellBreak = '\n';

// The header hides and shows rows without walking all of them each time.
class HeaderQuiet {
 public:
  explicit HeaderQuiet(QHeaderView* header) : header_(header), was_(header->updatesEnabled()) {
    header_->setUpdatesEnabled(false);
  }
  ~HeaderQuiet() { header_->setUpdatesEnabled(was_); }

 private:
  QHeaderView* header_;
  bool was_;
};

}  // namespace

gxRowFilter::gxRowFilter(QTableView& view, gxGridModel& model) : QObject(&view), view_(view), model_(model) {
  // Before the view hears of a sort: every row shown while the rows move.
  connect(&model_, &QAbstractItemModel::layoutAboutToBeChanged, this, &gxRowFilter::ShowAll);
}

void gxRowFilter::Attach() {
  // After the view's header has taken in each change, so its rows are there to hide.
  connect(&model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { Inserted(first, last); });
  connect(&model_, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) { Removed(first, last); });
  connect(&model_, &QAbstractItemModel::modelReset, this, &gxRowFilter::Reset);
  connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] {
    lineValid_.assign(hidden_.size(), 0);
    ApplyAll();
  });
  connect(&model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
            DataChanged(topLeft.row(), bottomRight.row(),
                        roles.size() == 1 && roles.front() == gxGridModel::LookedAtRole);
          });
  Reset();
}

QString gxRowFilter::ChoiceName(Choice choice) {
  switch (choice) {
    case Choice::AllRows:
      return QStringLiteral("All rows");
    case Choice::New:
      return QStringLiteral("New");
    case Choice::Changed:
      return QStringLiteral("Changed");
    case Choice::Missing:
      return QStringLiteral("Missing");
    case Choice::Edited:
      return QStringLiteral("Edited");
  }
  return {};
}

void gxRowFilter::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  needle_.clear();
  needleOutside_ = false;
  const QString lower = text.toLower();
  for (QChar c : lower) {
    if (c.unicode() > 0xFF) {
      needleOutside_ = true;  // no device text holds it
      break;
    }
    needle_ += static_cast<char>(c.unicode());
  }
  ApplyAll();
}

void gxRowFilter::SetChoice(Choice choice) {
  if (choice == choice_) return;
  choice_ = choice;
  ApplyAll();
}

const std::string& gxRowFilter::Line(int row) {
  const auto r = static_cast<std::size_t>(row);
  if (lineValid_[r]) return lines_[r];
  std::string& line = lines_[r];
  line.clear();
  const auto& lower = LowerTable();
  for (int c = 0; c < model_.columnCount(); ++c) {
    const QString text = model_.Text(row, c);
    if (text.isEmpty()) continue;
    // A character beyond Latin-1 matches no typed one: the needle holds none.
    for (QChar ch : text) line += ch.unicode() > 0xFF ? kCellBreak : lower[ch.unicode()];
    line += kCellBreak;
  }
  lineValid_[r] = 1;
  return line;
}

bool gxRowFilter::RecordHolds(const CAPinfo& record) const {
  // The cells a device row shows, straight from its record: no display text
  // is made, so the first keystroke over thousands of rows costs no more
  // than the next.
  for (const std::string* field :
       {&record.mac, &record.ip, &record.mask, &record.gateway, &record.devName, &record.ssid}) {
    if (HoldsLower(*field, needle_)) return true;
  }
  return HoldsLower(IsAutoChannel(record.channel) ? std::string_view("Auto") : std::string_view(record.channel),
                    needle_);
}

bool gxRowFilter::Accepts(int row) {
  if (row < 0 || row >= RowCount()) return false;
  switch (choice_) {
    case Choice::AllRows:
      break;
    case Choice::New:
      if (!model_.Marks(row).isNew) return false;
      break;
    case Choice::Changed:
      if (model_.Marks(row).changed == 0) return false;
      break;
    case Choice::Missing: {
      // Silent in a watch, or not on the network at all.
      const CAPinfo* record = model_.Record(row);
      if (record != nullptr && !model_.Marks(row).missing) return false;
      break;
    }
    case Choice::Edited: {
      const CAPinfo* record = model_.Record(row);
      if (record == nullptr || !record->modified) return false;
      break;
    }
  }
  if (text_.isEmpty()) return true;
  if (needleOutside_) return false;
  if (const CAPinfo* record = model_.Record(row)) return RecordHolds(*record);
  // A row without a record holds its own texts: a line of them is kept.
  return Line(row).find(needle_) != std::string::npos;
}

void gxRowFilter::Apply(int first, int last) {
  if (first > last) return;
  HeaderQuiet quiet(view_.verticalHeader());
  for (int row = first; row <= last; ++row) {
    const char hide = Accepts(row) ? 0 : 1;
    if (hidden_[static_cast<std::size_t>(row)] == hide) continue;
    hidden_[static_cast<std::size_t>(row)] = hide;
    hiddenCount_ += hide ? 1 : -1;
    view_.setRowHidden(row, hide != 0);
  }
  Tell();
}

void gxRowFilter::ApplyAll() { Apply(0, RowCount() - 1); }

void gxRowFilter::ShowAll() {
  if (hiddenCount_ == 0) return;
  HeaderQuiet quiet(view_.verticalHeader());
  for (std::size_t row = 0; row < hidden_.size(); ++row) {
    if (!hidden_[row]) continue;
    hidden_[row] = 0;
    view_.setRowHidden(static_cast<int>(row), false);
  }
  hiddenCount_ = 0;
}

void gxRowFilter::Inserted(int first, int last) {
  const auto at = static_cast<std::ptrdiff_t>(first);
  const auto count = static_cast<std::size_t>(last - first + 1);
  hidden_.insert(hidden_.begin() + at, count, 0);
  lines_.insert(lines_.begin() + at, count, std::string());
  lineValid_.insert(lineValid_.begin() + at, count, 0);
  // A row without a record is matched by a line of its texts: made as it
  // comes (fifty thousand known devices at once), not at the first keystroke.
  for (int row = first; row <= last; ++row) {
    if (model_.Record(row) == nullptr) Line(row);
  }
  if (Active()) {
    Apply(first, last);
  } else {
    Tell();
  }
}

void gxRowFilter::Removed(int first, int last) {
  const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(last) + 1;
  for (auto i = from; i < to; ++i) hiddenCount_ -= hidden_[static_cast<std::size_t>(i)];
  hidden_.erase(hidden_.begin() + from, hidden_.begin() + to);
  lines_.erase(lines_.begin() + from, lines_.begin() + to);
  lineValid_.erase(lineValid_.begin() + from, lineValid_.begin() + to);
  Tell();
}

void gxRowFilter::Reset() {
  const auto rows = static_cast<std::size_t>(model_.rowCount());
  // The view shows every row of a new model.
  hidden_.assign(rows, 0);
  lines_.assign(rows, std::string());
  lineValid_.assign(rows, 0);
  hiddenCount_ = 0;
  if (Active()) {
    ApplyAll();
  } else {
    Tell();
  }
}

void gxRowFilter::DataChanged(int first, int last, bool lookedAt) {
  if (first < 0 || last >= RowCount()) return;
  // Marks that went because the operator looked at the row leave it where it is.
  if (lookedAt) return;
  for (int row = first; row <= last; ++row) lineValid_[static_cast<std::size_t>(row)] = 0;
  if (Active()) Apply(first, last);
}

void gxRowFilter::Tell() {
  if (ShownCount() == lastShown_ && RowCount() == lastTotal_) return;
  lastShown_ = ShownCount();
  lastTotal_ = RowCount();
  emit shownChanged(lastShown_, lastTotal_);
}

}  // namespace tervane
