/*
 * Holds the key routing and end-of-edit report that the in-place editors share. Each editor's
 * event() calls FilterEditorEvent, which claims the keys the editor owns or that a window action
 * marked with kWinsOverEditorProperty takes, runs that action on the key press, and sends Tab to
 * KeyDown. Report calls the grid's OnEndLabelEdit once, with null text when the edit was
 * cancelled.
 */
#include "gxEditorLink.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "gxListCtrl.h"

namespace tervane {

bool gxEditorLink::OwnKey(const QKeyEvent* key) const {
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    default:
      return false;
  }
}

QAction* gxEditorLink::WindowActionOf(const QKeyEvent* key) const {
  if (!grid_) return nullptr;
  const QKeySequence pressed(key->keyCombination());
  // Only the actions added to the grid's top-level window are searched, and a disabled action
  // leaves its key to the editor.
  for (QAction* action : grid_->window()->actions()) {
    if (action->isEnabled() && action->property(kWinsOverEditorProperty).toBool() &&
        action->shortcuts().contains(pressed))
      return action;
  }
  return nullptr;
}

bool gxEditorLink::FilterEditorEvent(QEvent* event) {
  // The editor claims its own keys and those of the window actions that win
  // over it: such an action runs from here, before the editor could give the
  // key a meaning of its own (a text box deletes to the start of its line on
  // Ctrl+U).
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (OwnKey(key) || WindowActionOf(key) != nullptr) {
      // Accepting ShortcutOverride makes Qt deliver the key to this editor as a KeyPress instead
      // of firing a window shortcut.
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (QAction* action = WindowActionOf(key)) {
      action->trigger();
      return true;
    }
    // Tab is taken here because QWidget::event would otherwise use it to move the focus before
    // keyPressEvent sees it.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      KeyDown(key);
      return true;
    }
  }
  return false;
}

gxEditorLink::gxEditorLink(gxListCtrl* grid, int row, int column)
    : grid_(grid), cell_(grid->Model()->index(row, column)), column_(column) {}

int gxEditorLink::Row() const { return cell_.isValid() ? cell_.row() : -1; }

bool gxEditorLink::Report(int editorId, const QString& text) {
  if (reported_) return false;
  // This is set before the grid check, so an editor that was detached still counts as reported and
  // never reports later.
  reported_ = true;
  if (!grid_) return false;
  // The report uses the current row of the persistent index, so it follows rows that have moved;
  // it is -1 if the row is gone.
  grid_->OnEndLabelEdit(Row(), column_, editorId, cancelled_ ? nullptr : &text, static_cast<int>(text.size()));
  return true;
}

void gxEditorLink::ForwardTab(const QKeyEvent* key) {
  const bool shift = (key->modifiers() & Qt::ShiftModifier) || key->key() == Qt::Key_Backtab;
  if (grid_) grid_->HandleKeyDown(Qt::Key_Tab, shift ? Qt::ShiftModifier : Qt::NoModifier);
}

bool gxEditorLink::EndingKey(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      ForwardTab(key);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndByFocusToGrid();
      return true;
    case Qt::Key_Escape:
      CancelEdit();
      return true;
    default:
      return false;
  }
}

void gxEditorLink::EndByFocusToGrid() {
  if (grid_) grid_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tervane
