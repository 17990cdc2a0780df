/*
 * An in-place check box for one grid cell: Up and Down reopen the editor on the neighbouring row
 * of the same column, and losing focus reports its text to the grid once and then deletes the
 * editor.
 */
#include "CCheckBox.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "gxListCtrl.h"

namespace tervane {

CCheckBox::CCheckBox(gxListCtrl* grid, int row, int column, QWidget* parent)
    : QCheckBox(parent), gxEditorLink(grid, row, column) {
  setObjectName(QStringLiteral("CCheckBox"));
  setAutoFillBackground(true);
}

bool CCheckBox::event(QEvent* event) { return FilterEditorEvent(event) || QCheckBox::event(event); }

void CCheckBox::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (EndingKey(event)) return;
  gxListCtrl* grid = Grid();
  switch (event->key()) {
    case Qt::Key_Up:
      if (grid && Row() > 0) grid->OpenCheckEditor(Row() - 1, Column());
      return;
    case Qt::Key_Down:
      // Row() + 1 must stay under the item count, so Down on the last row does nothing.
      if (grid && Row() >= 0 && Row() + 1 < grid->GetItemCount()) {
        grid->OpenCheckEditor(Row() + 1, Column());
      }
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      return;  // no moving between buttons
    default:
      QCheckBox::keyPressEvent(event);
      event->accept();
  }
}

void CCheckBox::focusOutEvent(QFocusEvent* event) {
  QCheckBox::focusOutEvent(event);
  // A popup taking focus does not end the edit, and Reported() stops a second focus loss from
  // reporting again.
  if (event->reason() == Qt::PopupFocusReason || Reported()) return;
  if (Grid()) Grid()->m_pCommitCheck = this;
  Report(kCheckBoxId, text());
  deleteLater();
}

}  // namespace tervane
