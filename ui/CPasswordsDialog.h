#pragma once
// Tools > Passwords: the device passwords Tervane tries after the one of the
// Option dialog, each with a label, in order. Add, edit, remove, move up and
// down; OK keeps the list (in the secret store or the file the dialog names),
// Cancel forgets the edits. Passwords show masked.

#include <QDialog>
#include <vector>

#include "PasswordStore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tervane {

// One password's label and text, for Add and Edit. OK refuses an empty label and a
// label another password has; the password may be empty.
class CPasswordEntryDialog : public QDialog {
  Q_OBJECT

 public:
  // `others`: the labels of the other passwords of the list.
  CPasswordEntryDialog(const QString& title, const StoredPassword& entry, QStringList others,
                       QWidget* parent = nullptr);

  StoredPassword Entry() const;

  QLineEdit* LabelEdit() const { return label_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QCheckBox* ShowCheck() const { return show_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  void accept() override;

 private:
  QStringList others_;
  QLineEdit* label_;
  QLineEdit* password_;
  QCheckBox* show_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class CPasswordsDialog : public QDialog {
  Q_OBJECT

 public:
  enum Column { kLabelColumn = 0, kPasswordColumn = 1 };
  // What the list shows for a password: never its text.
  static QString MaskText(const QString& password);

  explicit CPasswordsDialog(PasswordStore& store, QWidget* parent = nullptr);

  // The list as edited so far.
  const std::vector<StoredPassword>& EditedList() const { return rows_; }

  QTreeWidget* List() const { return list_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* EditButton() const { return edit_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* UpButton() const { return up_; }
  QPushButton* DownButton() const { return down_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* PlaceLabel() const { return place_; }
  QLabel* NoticeLabel() const { return notice_; }
  // The Add or Edit dialog while it is open, else null.
  CPasswordEntryDialog* EntryDialog() const { return entry_; }

  void OnAdd();
  void OnEdit();
  void OnRemove();
  void OnMove(int step);
  void accept() override;
  void reject() override;

 private:
  void TakeStoredList();
  void ShowRows(int current);
  void UpdateButtons();
  void ShowPlace();
  void OpenEntry(const QString& title, int row);
  void OnSaved(bool ok, const QString& message);
  int CurrentRow() const;

  PasswordStore& store_;
  std::vector<StoredPassword> rows_;
  bool edited_ = false;  // the operator changed the list: a late reading does not replace it
  bool saving_ = false;  // OK was pressed: waiting for the store to say how the save went
  CPasswordEntryDialog* entry_ = nullptr;
  QLabel* place_;
  QLabel* notice_;
  QTreeWidget* list_;
  QPushButton* add_;
  QPushButton* edit_;
  QPushButton* remove_;
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tervane
