#include "gxGridDelegate.h"

#include <QPainter>
#include <QTableView>
#include <algorithm>

#include "gxGridModel.h"

namespace tervane {

gxGridDelegate::gxGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void gxGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int column = index.column();
  if (column == kColDhcp || column == kColReboot) {
    PaintCheckCell(painter, option.rect, index.data(gxGridModel::CheckedRole).toBool());
    return;
  }
  // The whole row shows as selected; a frame around one cell of it would
  // only suggest a cell editor that Type and MAC do not have.
  QStyleOptionViewItem plain(option);
  plain.state &= ~QStyle::State_HasFocus;
  QStyledItemDelegate::paint(painter, plain, index);
}

QRect gxGridDelegate::EditorGeometry(const QTableView& view, int row, int column) {
  const int left = view.columnViewportPosition(column) + 4;
  const int right = std::min(left + view.columnWidth(column) - 3, view.viewport()->width());
  return QRect(left, view.rowViewportPosition(row), std::max(right - left, 1), view.rowHeight(row));
}

void gxGridDelegate::PaintCheckCell(QPainter* painter, const QRect& cell, bool checked) {
  painter->save();
  painter->fillRect(cell, kCellBackground);
  // The box edges are exclusive on the right and at the bottom.
  int left = cell.left() + 2;
  const int top = cell.top();
  const int bottom = cell.top() + cell.height() - 3;
  const int right = left + (bottom - top);
  painter->fillRect(QRect(left, top, right - left, bottom - top), kCellBackground);
  left += 1;
  // Sunken edge: outer shadow and light, then the inner dark and face.
  const QColor outerShadow(160, 160, 160), outerLight(255, 255, 255);
  const QColor innerShadow(105, 105, 105), innerLight(227, 227, 227);
  auto hline = [&](int x0, int x1, int y, const QColor& c) { painter->fillRect(QRect(x0, y, x1 - x0, 1), c); };
  auto vline = [&](int x, int y0, int y1, const QColor& c) { painter->fillRect(QRect(x, y0, 1, y1 - y0), c); };
  hline(left, right - 1, top, outerShadow);
  vline(left, top, bottom - 1, outerShadow);
  hline(left, right, bottom - 1, outerLight);
  vline(right - 1, top, bottom, outerLight);
  hline(left + 1, right - 2, top + 1, innerShadow);
  vline(left + 1, top + 1, bottom - 2, innerShadow);
  hline(left + 1, right - 1, bottom - 2, innerLight);
  vline(right - 2, top + 1, bottom - 1, innerLight);
  if (checked) {
    const int x0 = left + 9;
    const int y0 = top + 3;
    static constexpr int kStrokes[7][2] = {{0, 0}, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}, {-5, 3}, {-6, 2}};
    for (const auto& stroke : kStrokes) {
      painter->fillRect(QRect(x0 + stroke[0], y0 + stroke[1], 1, 3), kCellText);
    }
  }
  painter->restore();
}

}  // namespace tervane
