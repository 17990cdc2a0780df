#pragma once
// Paints the AP grid's cells: the DHCP and Reboot cells as check boxes,
// every other cell with the colours its model roles give.

#include <QStyledItemDelegate>

class QTableView;

namespace tervane {

class gxGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit gxGridDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where an in-place editor of (row, column) sits in the view's viewport:
  // inside the cell's left and right edges, never beyond the viewport.
  static QRect EditorGeometry(const QTableView& view, int row, int column);

  // One check cell within `cell`: a white cell with a sunken square box at
  // its left, ticked when `checked`.
  static void PaintCheckCell(QPainter* painter, const QRect& cell, bool checked);
};

}  // namespace tervane
