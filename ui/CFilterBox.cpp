/*
 * A text field with an optional combo of quick choices beside it. The field's textChanged and the
 * combo's currentIndexChanged are relayed as this widget's own signals. Both children pass through
 * the event filter, so Escape clears whichever of them has focus. Focus given to the box goes to
 * the text field.
 */
#include "CFilterBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace tervane {

CFilterBox::CFilterBox(const QStringList& choices, QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("filterBox"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  edit_->setObjectName(QStringLiteral("filterText"));
  edit_->setPlaceholderText(QStringLiteral("Filter (Ctrl+F)"));
  edit_->setClearButtonEnabled(true);
  edit_->setToolTip(QStringLiteral("Shows the rows in which any column holds this text; Escape clears it"));
  edit_->installEventFilter(this);
  // At least twelve widths of 'x' in the field's own font.
  edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12);
  layout->addWidget(edit_, 1);
  connect(edit_, &QLineEdit::textChanged, this, &CFilterBox::textChanged);
  if (!choices.isEmpty()) {
    choices_ = new QComboBox(this);
    choices_->setObjectName(QStringLiteral("filterChoice"));
    choices_->addItems(choices);
    choices_->setToolTip(QStringLiteral("Shows only the rows of one kind"));
    choices_->installEventFilter(this);
    layout->addWidget(choices_);
    connect(choices_, &QComboBox::currentIndexChanged, this, &CFilterBox::choiceChanged);
  }
  setFocusProxy(edit_);
}

void CFilterBox::SetChoice(int choice) {
  // Without choices this does nothing, so Clear also works for a box that has only the text field.
  if (choices_) choices_->setCurrentIndex(choice);
}

void CFilterBox::Clear() {
  edit_->clear();
  SetChoice(0);
}

void CFilterBox::FocusText() {
  edit_->setFocus(Qt::ShortcutFocusReason);
  edit_->selectAll();
}

bool CFilterBox::eventFilter(QObject* watched, QEvent* event) {
  // Escape clears the filter; with nothing to clear it goes on (a dialog closes).
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      (watched == edit_ || watched == choices_) && (!edit_->text().isEmpty() || choice() != 0)) {
    // Clearing the text emits textChanged, and moving back to index 0 emits choiceChanged, so
    // listeners refilter with no extra call.
    Clear();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tervane
