#pragma once
// A filter box: a text field that filters as it is typed (Escape clears it)
// and, where the list has them, quick choices beside it. The grid and
// Tools > History each have one.

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tervane {

class CFilterBox : public QWidget {
  Q_OBJECT

 public:
  // `choices` names the quick choices, the first meaning "no choice";
  // without any, only the text field shows.
  explicit CFilterBox(const QStringList& choices = {}, QWidget* parent = nullptr);

  QString text() const { return edit_->text(); }
  int choice() const { return choices_ ? choices_->currentIndex() : 0; }
  void SetText(const QString& text) { edit_->setText(text); }
  void SetChoice(int choice);
  // Text and choice back to nothing.
  void Clear();
  // Focuses the text field with its text selected (Ctrl+F).
  void FocusText();

  QLineEdit* edit() const { return edit_; }
  QComboBox* choices() const { return choices_; }

 signals:
  void textChanged(const QString& text);
  void choiceChanged(int choice);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  QComboBox* choices_ = nullptr;
};

}  // namespace tervane
