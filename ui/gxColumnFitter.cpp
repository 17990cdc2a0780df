#include "gxColumnFitter.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <algorithm>

#include "DeviceColumns.h"
#include "gxGridModel.h"

namespace tervane {
namespace {

// Room around a cell's text: the text margins.
constexpr int kCellPadding = 12;
// Room for kerning beside the summed advances of a text.
constexpr int kKerningSlack = 4;
// A header text is shown whole only with this much room to spare in its label.
constexpr int kHeaderElideSlack = 4;

}  // namespace

void gxColumnFitter::ColumnInserted(int column, int width) {
  minimumWidths_.insert(minimumWidths_.begin() + column, width);
}

int gxColumnFitter::MinimumWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(minimumWidths_.size())) return 0;
  return minimumWidths_[static_cast<std::size_t>(column)];
}

int gxColumnFitter::ContentWidth(int row, int column) const {
  if (column == kColDhcp || column == kColReboot) return 0;  // a box, not a text
  int width = view_.fontMetrics().horizontalAdvance(model_.Text(row, column)) + kCellPadding;
  if (column == kColType) width += view_.iconSize().width() + 4;  // the image
  return width;
}

int gxColumnFitter::HeaderWidth(int column) const {
  const QHeaderView* header = view_.horizontalHeader();
  QStyleOptionHeader option;
  option.initFrom(header);
  option.state |= QStyle::State_Horizontal;
  option.orientation = Qt::Horizontal;
  option.section = column;
  option.text = model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.sortIndicator = gxGridModel::Sorts(column) ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
  // What the style keeps of a section for its label, asked of a wide one:
  // the margins, and the indicator beside the text where the column sorts.
  constexpr int kWide = 1000;
  option.rect = QRect(0, 0, kWide, header->sizeHint().height());
  const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
  // The header elides a text that comes within a few pixels of its label's edge.
  return header->fontMetrics().horizontalAdvance(option.text) + kHeaderElideSlack + (kWide - label.width());
}

void gxColumnFitter::WidenToHeader(int column) {
  if (column < 0 || column >= model_.columnCount()) return;
  const int width = HeaderWidth(column);
  if (view_.columnWidth(column) < width) view_.setColumnWidth(column, width);
}

void gxColumnFitter::FitColumn(int column) {
  if (column < 0 || column >= model_.columnCount()) return;
  int width = std::max(MinimumWidth(column), HeaderWidth(column));
  for (int row = 0; row < model_.rowCount(); ++row) width = std::max(width, ContentWidth(row, column));
  view_.setColumnWidth(column, width);
}

void gxColumnFitter::FitAllColumns() {
  for (int c = 0; c < model_.columnCount(); ++c) FitColumn(c);
}

int gxColumnFitter::EstimatedTextWidth(const QString& text) const {
  if (!haveAdvances_ || advancesFont_ != view_.font()) {
    const QFontMetrics metrics = view_.fontMetrics();
    for (int c = 0; c < 256; ++c) advances_[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    advancesFont_ = view_.font();
    haveAdvances_ = true;
  }
  int width = 0;
  for (const QChar ch : text) {
    if (ch.unicode() >= 256) return -1;
    width += advances_[ch.unicode()];
  }
  return width;
}

void gxColumnFitter::FitColumnsToRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  // A column widens to the estimate's bound, so the texts like this one
  // that follow fit without being measured.
  for (int c = 0; c < model_.columnCount(); ++c) {
    if (c == kColDhcp || c == kColReboot) continue;
    const int estimate = EstimatedTextWidth(model_.Text(row, c));
    const int bound =
        estimate < 0 ? -1
                     : estimate + kKerningSlack + kCellPadding + (c == kColType ? view_.iconSize().width() + 4 : 0);
    if (bound >= 0 && bound <= view_.columnWidth(c)) continue;
    const int width = std::max(ContentWidth(row, c), bound);
    if (width > view_.columnWidth(c)) view_.setColumnWidth(c, width);
  }
}

}  // namespace tervane
