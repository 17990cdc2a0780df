#include "CInPlaceList.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "gxListCtrl.h"

namespace tervane {

CInPlaceList::CInPlaceList(gxListCtrl* grid, int row, int column, const QStringList& items, int selection,
                           QWidget* parent)
    : QComboBox(parent), gxEditorLink(grid, row, column), items_(items) {
  setObjectName(QStringLiteral("CInPlaceList"));
  setFont(grid->font());
  setEditable(false);
  addItems(items_);
  setCurrentIndex(selection >= 0 && selection < items_.size() ? selection : -1);
}

bool CInPlaceList::event(QEvent* event) { return FilterEditorEvent(event) || QComboBox::event(event); }

void CInPlaceList::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (EndingKey(event)) return;
  QComboBox::keyPressEvent(event);
  event->accept();
}

void CInPlaceList::hidePopup() {
  QComboBox::hidePopup();
  // Choosing an entry, or closing the drop-down part, ends the edit. A
  // click on an entry hides the drop-down part before the entry becomes
  // current, so the edit ends once that has happened.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!Reported()) EndByFocusToGrid();
      },
      Qt::QueuedConnection);
}

void CInPlaceList::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Our own drop-down part takes the focus while it is open.
  const bool ownPopup = view() && view()->window() != window() && view()->window()->isVisible();
  if (event->reason() == Qt::PopupFocusReason || ownPopup || Reported()) return;
  Report(kChannelListId, currentIndex() >= 0 ? currentText() : QString());
  deleteLater();
}

}  // namespace tervane
