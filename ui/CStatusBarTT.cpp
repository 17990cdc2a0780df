/*
 * Shows a stretching message label and indicator labels held in panes_, keyed by id.
 * SetIndicatorsWithTips deletes all indicators and builds new ones. Each indicator remembers its
 * caption and its text, so SetPaneText can display both while PaneText returns only the text.
 * Looking up an unknown id returns null, empty or false, and the setters then do nothing.
 */
#include "CStatusBarTT.h"

#include <QFontMetrics>

namespace tervane {

namespace {

// For example, caption "APs:" and text "12" give "APs: 12"; an empty caption gives "12" alone.
QString Shown(const QString& caption, const QString& text) {
  return caption.isEmpty() ? text : caption + QLatin1Char(' ') + text;
}

}  // namespace

CStatusBarTT::CStatusBarTT(QWidget* parent) : QStatusBar(parent), message_(new QLabel(this)) {
  setSizeGripEnabled(true);
  message_->setText(IdlePrompt());
  // The explicit minimum lets a long message shrink rather than push the bar wider.
  message_->setMinimumWidth(1);
  addWidget(message_, 1);
}

bool CStatusBarTT::SetIndicatorsWithTips(const QList<StatusPane>& panes) {
  // panes_ holds raw label pointers, so each label is removed and deleted before the map is
  // cleared.
  for (auto& [id, pane] : panes_) {
    removeWidget(pane.label);
    delete pane.label;
  }
  panes_.clear();
  for (const StatusPane& pane : panes) {
    if (pane.id == 0) continue;  // the message pane exists already and never has a tip
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    // Sized for the caption and the width text, but a longer count still shows whole.
    const int margin = 2 * label->frameWidth() + 8;
    // With a frame width of 1, the margin is 10 pixels added to the text's advance.
    label->setMinimumWidth(QFontMetrics(label->font()).horizontalAdvance(Shown(pane.caption, pane.widthText)) + margin);
    if (!pane.tip.isEmpty()) label->setToolTip(pane.tip);
    label->setText(Shown(pane.caption, QString()));
    addPermanentWidget(label);
    panes_[pane.id] = {label, pane.caption, QString()};
  }
  return true;
}

QLabel* CStatusBarTT::Pane(int id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? nullptr : it->second.label;
}

void CStatusBarTT::SetPaneText(int id, const QString& text) {
  auto it = panes_.find(id);
  if (it == panes_.end()) return;
  it->second.text = text;
  it->second.label->setText(Shown(it->second.caption, text));
}

QString CStatusBarTT::PaneText(int id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? QString() : it->second.text;
}

QString CStatusBarTT::PaneTip(int id) const {
  // The message pane is not in panes_; its tip is read through MessageTip.
  if (id == 0) return {};
  QLabel* label = Pane(id);
  return label ? label->toolTip() : QString();
}

void CStatusBarTT::SetPaneVisible(int id, bool visible) {
  if (QLabel* label = Pane(id)) label->setVisible(visible);
}

bool CStatusBarTT::PaneVisible(int id) const {
  QLabel* label = Pane(id);
  // isHidden reports the SetPaneVisible state even while the status bar itself is not shown.
  return label != nullptr && !label->isHidden();
}

void CStatusBarTT::SetMessage(const QString& text) { message_->setText(text.isEmpty() ? IdlePrompt() : text); }

QString CStatusBarTT::Message() const { return message_->text(); }

void CStatusBarTT::SetMessageTip(const QString& tip) { message_->setToolTip(tip); }

QString CStatusBarTT::MessageTip() const { return message_->toolTip(); }

}  // namespace tervane
