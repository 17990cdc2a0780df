/*
 * Implements the Passwords dialog and its Add/Edit entry dialog. The main dialog edits its own
 * copy, rows_, taken from the PasswordStore once the store has loaded; Add, Edit, Remove and the
 * moves change only that copy and set edited_, so a later loaded() signal does not overwrite them.
 * Add and Edit open a window-modal CPasswordEntryDialog held in entry_, whose finished signal
 * writes the result back into rows_. OK hands rows_ to store_.Save and waits, with saving_ set,
 * for the store's saved() signal. UpdateButtons turns the commands off while the list is unread, a
 * save is pending or an entry dialog is open.
 */
#include "CPasswordsDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Latin1.h"
#include "MessageBox.h"

namespace tervane {
namespace {

// Long enough for "site B, second floor"; a tool tip holds it whole.
constexpr int kMaxLabelLength = 64;

// Wraps the text in typographic double quotes, for labels named inside messages.
QString Quoted(const QString& text) { return QStringLiteral("\u201C%1\u201D").arg(text); }

// OK (the default button) and Cancel at the right, as in the Option dialog. Plain buttons
// rather than a QDialogButtonBox, which puts itself in the tab order as a proxy of its
// first button and so keeps Tab from ever leaving the two buttons.
QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton*& ok, QPushButton*& cancel) {
  // Hands the two buttons back through the reference parameters so each dialog can connect them
  // itself; setDefault makes Enter in a line edit press OK.
  ok = new QPushButton(QStringLiteral("OK"), parent);
  cancel = new QPushButton(QStringLiteral("Cancel"), parent);
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

CPasswordEntryDialog::CPasswordEntryDialog(const QString& title, const StoredPassword& entry, QStringList others,
                                           QWidget* parent)
    : QDialog(parent), others_(std::move(others)) {
  setWindowTitle(title);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  label_ = new QLineEdit(entry.label, this);
  label_->setMaxLength(kMaxLabelLength);
  label_->setPlaceholderText(QStringLiteral("for example: factory, site B"));
  password_ = new QLineEdit(entry.password, this);
  password_->setEchoMode(QLineEdit::Password);
  // The validator rejects keystrokes that Latin-1 cannot hold, so the text returned by Entry()
  // always converts.
  password_->setValidator(new Latin1Validator(password_));  // the devices take Latin-1 only
  password_->setPlaceholderText(QStringLiteral("may be empty"));
  show_ = new QCheckBox(QStringLiteral("&Show password"), this);
  connect(show_, &QCheckBox::toggled, this,
          [this](bool shown) { password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Label:"), label_);
  form->addRow(QStringLiteral("&Password:"), password_);
  form->addRow(QString(), show_);

  QHBoxLayout* buttons = OkCancelRow(this, ok_, cancel_);
  connect(ok_, &QPushButton::clicked, this, &CPasswordEntryDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  setTabOrder(label_, password_);
  setTabOrder(password_, show_);
  setTabOrder(show_, ok_);
  setTabOrder(ok_, cancel_);
  label_->setFocus();
  label_->selectAll();
  // The width is at least 360 pixels; the height comes from the layout's size hint.
  resize(sizeHint().expandedTo(QSize(360, 0)));
}

// Only the label is trimmed, as accept() checks it; the password keeps any leading or trailing
// spaces.
StoredPassword CPasswordEntryDialog::Entry() const { return {label_->text().trimmed(), password_->text()}; }

// Checks the label before closing: an empty label or one that SameLabel matches among others_
// keeps the dialog open, shows the problem and selects the label for retyping.
void CPasswordEntryDialog::accept() {
  const QString label = label_->text().trimmed();
  QString problem;
  if (label.isEmpty()) {
    problem = QStringLiteral("A password needs a label, to tell it from the others.");
  } else {
    for (const QString& other : others_) {
      if (SameLabel(other, label)) {
        // The message quotes the other password's label as stored, not the text typed here.
        problem = QStringLiteral("The label %1 is already used by another password.").arg(Quoted(other));
        break;
      }
    }
  }
  if (!problem.isEmpty()) {
    ShowMessageBox(this, problem);
    label_->setFocus();
    label_->selectAll();
    return;
  }
  QDialog::accept();
}

QString CPasswordsDialog::MaskText(const QString& password) {
  // The same mask whatever the length: the list gives away nothing of the text.
  return password.isEmpty() ? QStringLiteral("(empty)") : QString(8, QChar(0x2022));
}

CPasswordsDialog::CPasswordsDialog(PasswordStore& store, QWidget* parent) : QDialog(parent), store_(store) {
  setWindowTitle(QStringLiteral("Passwords"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  list_ = new QTreeWidget(this);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Label"), QStringLiteral("Password")});
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setTabKeyNavigation(false);  // Tab leaves the list for the buttons
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setSectionsMovable(false);
  // A fixed starting width for the label column; the password column takes the rest.
  list_->header()->resizeSection(kLabelColumn, 180);
  auto* intro = new QLabel(QStringLiteral("&Devices are tried with the password of Tools \u203A Option first, "
                                          "then with these, in this order:"),
                           this);
  intro->setWordWrap(true);
  // As the buddy of the list, the label's &D shortcut moves focus to the list.
  intro->setBuddy(list_);

  add_ = new QPushButton(QStringLiteral("&Add..."), this);
  edit_ = new QPushButton(QStringLiteral("&Edit..."), this);
  remove_ = new QPushButton(QStringLiteral("&Remove"), this);
  up_ = new QPushButton(QStringLiteral("Move &Up"), this);
  down_ = new QPushButton(QStringLiteral("Move Do&wn"), this);
  // With auto-default off, Enter on a focused side button does not press it; Enter goes to OK
  // instead.
  for (QPushButton* b : {add_, edit_, remove_, up_, down_}) b->setAutoDefault(false);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {add_, edit_, remove_, up_, down_}) side->addWidget(b);
  side->addStretch(1);

  place_ = new QLabel(this);
  place_->setWordWrap(true);
  place_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice_ = new QLabel(this);
  notice_->setWordWrap(true);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  QHBoxLayout* buttons = OkCancelRow(this, ok_, cancel_);
  connect(ok_, &QPushButton::clicked, this, &CPasswordsDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &CPasswordsDialog::reject);

  auto* middle = new QHBoxLayout;
  middle->addWidget(list_, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(middle, 1);
  layout->addWidget(place_);
  layout->addWidget(notice_);
  layout->addLayout(buttons);

  setTabOrder(list_, add_);
  setTabOrder(add_, edit_);
  setTabOrder(edit_, remove_);
  setTabOrder(remove_, up_);
  setTabOrder(up_, down_);
  setTabOrder(down_, ok_);
  setTabOrder(ok_, cancel_);

  connect(add_, &QPushButton::clicked, this, &CPasswordsDialog::OnAdd);
  connect(edit_, &QPushButton::clicked, this, &CPasswordsDialog::OnEdit);
  connect(remove_, &QPushButton::clicked, this, &CPasswordsDialog::OnRemove);
  connect(up_, &QPushButton::clicked, this, [this] { OnMove(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { OnMove(1); });
  // Enter belongs to OK, as in every dialog: a double click or F2 edits a password.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  // Each shortcut is a WidgetShortcut, so it fires only while the list has focus; auto-repeat is
  // off, so holding a key acts once.
  const auto listKey = [this](const QKeySequence& key, auto slot) {
    auto* shortcut = new QShortcut(key, list_, slot, Qt::WidgetShortcut);
    shortcut->setAutoRepeat(false);
  };
  listKey(QKeySequence(Qt::Key_F2), [this] { OnEdit(); });
  listKey(QKeySequence(Qt::Key_Insert), [this] { OnAdd(); });
  listKey(QKeySequence(Qt::Key_Delete), [this] { OnRemove(); });
  listKey(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { OnMove(-1); });
  listKey(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { OnMove(1); });

  // changed() only refreshes the place and notice texts and the buttons; the rows are left alone.
  connect(&store_, &PasswordStore::changed, this, &CPasswordsDialog::ShowPlace);
  connect(&store_, &PasswordStore::loaded, this, [this] {
    TakeStoredList();
    list_->setFocus();  // it had none while the list was read
  });
  connect(&store_, &PasswordStore::saved, this, &CPasswordsDialog::OnSaved);
  // When the store has not loaded yet, rows_ stays empty and the list stays disabled until
  // loaded() fills it.
  TakeStoredList();
  list_->setFocus();
  resize(520, 340);
}

void CPasswordsDialog::TakeStoredList() {
  // The store's list while nothing was edited; once the operator edits, the edits stay.
  if (store_.IsLoaded() && !edited_) rows_ = store_.Entries();
  // The first row becomes current, or none when the list is empty.
  ShowRows(rows_.empty() ? -1 : 0);
  ShowPlace();
}

void CPasswordsDialog::ShowPlace() {
  place_->setText(store_.PlaceText());
  notice_->setText(store_.Notice());
  // The notice line takes no space while the store has nothing to say.
  notice_->setVisible(!store_.Notice().isEmpty());
  UpdateButtons();
}

void CPasswordsDialog::ShowRows(int current) {
  list_->clear();
  for (const StoredPassword& p : rows_) {
    auto* item = new QTreeWidgetItem(list_, {p.label, MaskText(p.password)});
    item->setToolTip(kLabelColumn, p.label);
  }
  // An index outside the list leaves no current item, as after removing the only row.
  if (current >= 0 && current < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(current));
  UpdateButtons();
}

int CPasswordsDialog::CurrentRow() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item ? list_->indexOfTopLevelItem(item) : -1;
}

// Example with 3 rows and row 2 current: Up is on (2 > 0) and Down is off (2 < 2 fails). Cancel
// stays usable at all times except during a save.
void CPasswordsDialog::UpdateButtons() {
  const bool ready = store_.IsLoaded() && !saving_ && !entry_;
  const int row = CurrentRow();
  const int count = static_cast<int>(rows_.size());
  list_->setEnabled(store_.IsLoaded());
  add_->setEnabled(ready);
  edit_->setEnabled(ready && row >= 0);
  remove_->setEnabled(ready && row >= 0);
  up_->setEnabled(ready && row > 0);
  down_->setEnabled(ready && row >= 0 && row < count - 1);
  ok_->setEnabled(ready);
  cancel_->setEnabled(!saving_);
}

void CPasswordsDialog::OnAdd() {
  // The same guard covers the shortcut keys and the double click, so they obey the button's rules,
  // including no second entry dialog while one is open.
  if (!add_->isEnabled()) return;
  OpenEntry(QStringLiteral("Add Password"), -1);
}

void CPasswordsDialog::OnEdit() {
  if (!edit_->isEnabled()) return;
  OpenEntry(QStringLiteral("Edit Password"), CurrentRow());
}

void CPasswordsDialog::OpenEntry(const QString& title, int row) {
  // The row being edited is left out, so keeping its own label is not a clash; for Add (row -1)
  // every label counts.
  QStringList others;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (i != row) others << rows_[static_cast<std::size_t>(i)].label;
  }
  const StoredPassword start = row >= 0 ? rows_[static_cast<std::size_t>(row)] : StoredPassword{};
  entry_ = new CPasswordEntryDialog(title, start, others, this);
  entry_->setAttribute(Qt::WA_DeleteOnClose);
  // An accepted entry replaces the edited row or is appended, and an appended row becomes current.
  // entry_ is cleared before ShowRows, so UpdateButtons turns the commands back on.
  connect(entry_, &QDialog::finished, this, [this, row](int result) {
    if (result == QDialog::Accepted) {
      const StoredPassword p = entry_->Entry();
      int current = row;
      if (row >= 0) {
        rows_[static_cast<std::size_t>(row)] = p;
      } else {
        rows_.push_back(p);
        current = static_cast<int>(rows_.size()) - 1;
      }
      edited_ = true;
      entry_ = nullptr;
      ShowRows(current);
    } else {
      entry_ = nullptr;
      UpdateButtons();
    }
    list_->setFocus();
  });
  // entry_ is set by now, so this call turns off the commands until the entry dialog finishes.
  UpdateButtons();
  // Window-modal: this dialog waits for it without a second event loop.
  entry_->open();
}

void CPasswordsDialog::OnRemove() {
  const int row = CurrentRow();
  if (!remove_->isEnabled() || row < 0) return;
  edited_ = true;
  rows_.erase(rows_.begin() + row);
  // The same index stays current, or the new last row when the last row was removed. Example:
  // removing row 2 of 3 gives min(2, 1) = 1; removing the only row gives -1, so no row is current.
  ShowRows(std::min(row, static_cast<int>(rows_.size()) - 1));
  list_->setFocus();
}

void CPasswordsDialog::OnMove(int step) {
  const int row = CurrentRow();
  const int to = row + step;
  // The button for the move's direction is checked as well as the bounds; for example, step -1 on
  // row 0 gives to = -1 and returns.
  if (!(step < 0 ? up_ : down_)->isEnabled() || row < 0 || to < 0 || to >= static_cast<int>(rows_.size())) return;
  edited_ = true;
  std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(to)]);
  ShowRows(to);
  // The keys stay with the list, so a row moves on with each press.
  list_->setFocus();
}

// saving_ is set before Save is called, because the store may answer through saved() before Save
// returns.
void CPasswordsDialog::accept() {
  if (!ok_->isEnabled()) return;
  saving_ = true;
  UpdateButtons();
  // The store answers through saved(), at once for the file, later for the secret store.
  if (!store_.Save(rows_)) {
    saving_ = false;
    UpdateButtons();
    ShowMessageBox(this, ListProblem(rows_).isEmpty() ? QStringLiteral("The passwords are still being read.")
                                                      : ListProblem(rows_));
  }
}

// Acts only while a save is pending. It reports a failure, then any note the store kept about the
// file, and closes the dialog with Accepted in both cases.
void CPasswordsDialog::OnSaved(bool ok, const QString& message) {
  if (!saving_) return;
  saving_ = false;
  if (!ok) ShowMessageBox(this, message);
  if (const QString note = store_.TakeFileNote(); !note.isEmpty()) ShowMessageBox(this, note);
  QDialog::accept();
}

void CPasswordsDialog::reject() {
  // A save under way ends first, so its outcome is told.
  if (saving_) return;
  // When no save is pending, Cancel and Escape close the dialog without saving; the store keeps
  // its own list.
  QDialog::reject();
}

}  // namespace tervane
