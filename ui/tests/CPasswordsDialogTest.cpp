// Tools > Passwords through its real widgets, driven from the keyboard as an
// operator would: focus, Tab, the underlined letters, Enter and Escape.
#include "CPasswordsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "MessageBox.h"
#include "PasswordsTesting.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "UserSettings.h"

namespace tervane {
namespace {

using tervane::testing::FakeSecrets;
using tervane::testing::FakeSecretStore;
using tervane::testing::SpinUntil;
using tervane::testing::TempDir;
using List = std::vector<StoredPassword>;

// Each test builds a PasswordStore over a folder in a fresh temporary directory, opens a
// CPasswordsDialog on it and presses keys on whatever widget has the focus. Every message box text
// is captured in messages instead of being shown, so a test can check what was said and how often.
class PasswordsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the "passwords" user setting so each test starts without one.
    UserSettings().remove(QStringLiteral("passwords"));
    // The handler that was installed before is kept so TearDown can put it back.
    previous_ = SetMessageBoxHandler([this](QWidget*, const QString& text) { messages.push_back(text); });
    // Only a path: the folder is not created here, so a test can put a plain file or a folder
    // there first.
    folder = QString::fromStdString(dir.file("QELT"));
  }
  void TearDown() override {
    // The dialog goes before the old handler returns, so anything it says while closing still
    // lands in this fixture's messages.
    dialog.reset();
    SetMessageBoxHandler(previous_);
  }

  // Load may finish later, which is why callers poll IsLoaded before relying on the entries.
  void MakeStore(std::unique_ptr<SecretStore> secrets = nullptr) {
    store = std::make_unique<PasswordStore>(folder, std::move(secrets));
    store->Load();
  }
  void MakeStore(const List& list) {
    MakeStore();
    // Save needs a loaded store, hence the wait.
    ASSERT_TRUE(SpinUntil([&] { return store->IsLoaded(); }));
    ASSERT_TRUE(store->Save(list));
    store->TakeFileNote();  // the note of this first save is not the test's
  }
  void Open() {
    dialog = std::make_unique<CPasswordsDialog>(*store);
    dialog->show();
    dialog->activateWindow();
    // Keys go to the focus widget of the active window, so the dialog must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }

  static QWidget* Focus() { return QApplication::focusWidget(); }
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no focus widget the key would go nowhere; the failure is recorded and the test goes on.
    if (!Focus()) return ADD_FAILURE() << "no widget has the keyboard";
    QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
  }
  static void Type(const QString& text) {
    if (!Focus()) return ADD_FAILURE() << "no widget has the keyboard";
    QTest::keyClicks(Focus(), text);
  }

  // The Add or Edit dialog, once it has the keyboard.
  CPasswordEntryDialog* Entry() {
    // EXPECT rather than ASSERT so this can return a value; on timeout the result may be null,
    // which callers assert on.
    EXPECT_TRUE(
        SpinUntil([&] { return dialog->EntryDialog() && QApplication::activeWindow() == dialog->EntryDialog(); }));
    return dialog->EntryDialog();
  }
  // Fills the Add or Edit dialog from the keyboard: the label (its field has the focus),
  // Tab, the password, Enter.
  void FillEntry(const QString& label, const QString& password) {
    CPasswordEntryDialog* entry = Entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(Focus(), entry->LabelEdit());
    // Ctrl+A selects any label already there, so typing replaces it when editing.
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(label);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), entry->PasswordEdit());
    // Delete after selecting empties the field, since typing an empty password would leave the old
    // text selected and in place.
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    Type(password);
    // The entry dialog either accepts or says why not and stays open.
    Key(Qt::Key_Return);
  }
  // The Add or Edit dialog has closed and this one has the keyboard again. (The offscreen
  // platform has no window manager to give it back.)
  void BackInDialog() {
    ASSERT_TRUE(SpinUntil([&] { return !dialog->EntryDialog(); }));
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }
  QStringList Shown(int column) const {
    // Texts of the top-level rows, top to bottom.
    QStringList texts;
    for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i)
      texts << dialog->List()->topLevelItem(i)->text(column);
    return texts;
  }
  bool SaidOnce(const QString& part) const {
    // False for no match as well as for two or more, so a repeated message fails the check.
    return std::count_if(messages.begin(), messages.end(), [&](const QString& m) { return m.contains(part); }) == 1;
  }

  TempDir dir{"passwords-dialog"};
  QString folder;
  std::unique_ptr<PasswordStore> store;
  std::unique_ptr<CPasswordsDialog> dialog;
  // Filled by the handler set in SetUp, in the order the messages come.
  std::vector<QString> messages;
  MessageBoxHandler previous_;
};

// Expected in the password column for each non-empty password these tests store, whatever its
// length, e.g. both "kerbo" and "b-pass".
const QString kMask = CPasswordsDialog::MaskText(QStringLiteral("x"));

TEST_F(PasswordsDialogTest, TabVisitsTheListTheButtonsOkAndCancelInOrder) {
  MakeStore({{QStringLiteral("a"), QStringLiteral("1")},
             {QStringLiteral("b"), QStringLiteral("2")},
             {QStringLiteral("c"), QStringLiteral("3")}});
  Open();
  // The list has the keyboard as soon as the dialog opens.
  EXPECT_EQ(Focus(), dialog->List());
  Key(Qt::Key_Down);  // the middle row: every button may act on it
  const std::vector<QWidget*> order{dialog->AddButton(),    dialog->EditButton(), dialog->RemoveButton(),
                                    dialog->UpButton(),     dialog->DownButton(), dialog->OkButton(),
                                    dialog->CancelButton(), dialog->List()};
  for (QWidget* next : order) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), next) << "after Tab: " << (Focus() ? Focus()->metaObject()->className() : "nothing") << " "
                             << Focus()->property("text").toString().toStdString() << ", expected "
                             << next->property("text").toString().toStdString();
  }
  // Backtab from the list goes back to the last widget before it.
  Key(Qt::Key_Backtab);
  EXPECT_EQ(Focus(), dialog->CancelButton());
}

TEST_F(PasswordsDialogTest, AddEditMoveAndRemoveFromTheKeyboardThenEnterKeepsTheList) {
  MakeStore();
  Open();
  // The place label names the store's file with the platform's separators.
  EXPECT_TRUE(dialog->PlaceLabel()->text().contains(QDir::toNativeSeparators(store->FilePath())));

  // Insert opens the Add dialog, as Alt+A does below.
  Key(Qt::Key_Insert);
  FillEntry(QStringLiteral("factory"), QStringLiteral("kerbo"));
  BackInDialog();
  EXPECT_EQ(Focus(), dialog->List()) << "the keys are back with the list";

  // The factory default of some devices is the empty password: allowed.
  Key(Qt::Key_A, Qt::AltModifier);
  FillEntry(QStringLiteral("site B"), QString());
  BackInDialog();
  EXPECT_EQ(Shown(CPasswordsDialog::kLabelColumn), (QStringList{QStringLiteral("factory"), QStringLiteral("site B")}));
  // An empty password shows as "(empty)", not as the mask.
  EXPECT_EQ(Shown(CPasswordsDialog::kPasswordColumn), (QStringList{kMask, QStringLiteral("(empty)")}));

  // A label another password has, letter case and spaces aside, and an empty label are refused
  // with a message; the Add dialog stays open for a better one.
  Key(Qt::Key_Insert);
  FillEntry(QStringLiteral(" Factory "), QStringLiteral("x"));
  // Printing the count tells a missing message from a repeated one.
  EXPECT_TRUE(SaidOnce(QStringLiteral("already used"))) << messages.size();
  ASSERT_TRUE(dialog->EntryDialog());
  // After the refusal the focus is back on the label field, which FillEntry checks before typing.
  FillEntry(QStringLiteral("   "), QStringLiteral("x"));
  EXPECT_TRUE(SaidOnce(QStringLiteral("needs a label")));
  ASSERT_TRUE(dialog->EntryDialog());
  Key(Qt::Key_Escape);
  BackInDialog();
  // EditedList is the dialog's working list; Escape in the Add dialog added nothing to it.
  EXPECT_EQ(dialog->EditedList().size(), 2u);

  // site B is current: Ctrl+Up moves it first, F2 edits it (its own label is no duplicate).
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Shown(CPasswordsDialog::kLabelColumn), (QStringList{QStringLiteral("site B"), QStringLiteral("factory")}));
  Key(Qt::Key_F2);
  // Edit opens filled with the current row's label.
  EXPECT_EQ(Entry()->LabelEdit()->text(), QStringLiteral("site B"));
  FillEntry(QStringLiteral("site B"), QStringLiteral("b-pass"));
  BackInDialog();
  EXPECT_EQ(Shown(CPasswordsDialog::kPasswordColumn), (QStringList{kMask, kMask}));

  // A third one, removed again with Delete; Move Down by its letter.
  Key(Qt::Key_Insert);
  FillEntry(QStringLiteral("gone"), QStringLiteral("g"));
  BackInDialog();
  // Delete removes the row just added, "gone", which is current, leaving site B, factory.
  Key(Qt::Key_Delete);
  // Home makes site B current, so Alt+W moves it below factory.
  Key(Qt::Key_Home);
  Key(Qt::Key_W, Qt::AltModifier);  // a mnemonic clicks its button after a moment
  EXPECT_TRUE(SpinUntil([&] {
    return Shown(CPasswordsDialog::kLabelColumn) == QStringList{QStringLiteral("factory"), QStringLiteral("site B")};
  }));
  // The edits so far live only in the dialog's list.
  EXPECT_TRUE(store->Entries().empty()) << "nothing is kept before OK";

  // Enter belongs to OK, also in the list.
  EXPECT_EQ(Focus(), dialog->List());
  Key(Qt::Key_Return);
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The store keeps the order shown and each password as typed.
  const List expected{{QStringLiteral("factory"), QStringLiteral("kerbo")},
                      {QStringLiteral("site B"), QStringLiteral("b-pass")}};
  EXPECT_EQ(store->Entries(), expected);
  EXPECT_TRUE(SaidOnce(QStringLiteral("only you can read"))) << "the note on the file, once";

  // Read back by the next dialog; a second save brings no second note.
  Open();
  EXPECT_EQ(Shown(CPasswordsDialog::kLabelColumn), (QStringList{QStringLiteral("factory"), QStringLiteral("site B")}));
  Key(Qt::Key_Delete);
  Key(Qt::Key_Return);
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(store->Entries().size(), 1u);
  // Still one note over the whole test: the second save added none.
  EXPECT_TRUE(SaidOnce(QStringLiteral("only you can read")));
}

TEST_F(PasswordsDialogTest, EscapeForgetsTheEdits) {
  const List list{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};
  MakeStore(list);
  // Raw bytes of the file, compared after Escape to show it was not rewritten.
  const std::string before = tervane::testing::ReadBytes(QFile::encodeName(store->FilePath()).toStdString());
  Open();
  Key(Qt::Key_Delete);
  Key(Qt::Key_Insert);
  FillEntry(QStringLiteral("c"), QStringLiteral("3"));
  BackInDialog();
  // Escape on the main dialog rejects it: the store's entries and its file both stay as they were.
  Key(Qt::Key_Escape);
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(store->Entries(), list);
  EXPECT_EQ(tervane::testing::ReadBytes(QFile::encodeName(store->FilePath()).toStdString()), before);
}

TEST_F(PasswordsDialogTest, APasswordShowsOnlyWhenAskedInItsOwnDialog) {
  MakeStore({{QStringLiteral("site B"), QStringLiteral("hunter2")}});
  Open();
  for (int c : {0, 1}) {
    // Neither column's text nor either tooltip may contain the password.
    EXPECT_FALSE(Shown(c).join(QLatin1Char(' ')).contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(dialog->List()->topLevelItem(0)->toolTip(c).contains(QStringLiteral("hunter2")));
  }
  EXPECT_EQ(Shown(CPasswordsDialog::kPasswordColumn), QStringList{kMask});
  Key(Qt::Key_F2);
  CPasswordEntryDialog* entry = Entry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->PasswordEdit()->echoMode(), QLineEdit::Password);
  // Alt+S ticks the show check, and the echo mode follows it.
  Key(Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(SpinUntil([&] { return entry->ShowCheck()->isChecked(); }));
  EXPECT_EQ(entry->PasswordEdit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(entry->PasswordEdit()->text(), QStringLiteral("hunter2"));
  // The devices hold Latin-1: a character beyond it is not taken.
  entry->PasswordEdit()->setFocus();
  // Cursor to the end without selecting, so the key events below append.
  entry->PasswordEdit()->end(false);
  for (const QString& typed : {QStringLiteral("\u20ac"), QStringLiteral("\u00e9")}) {
    // Key events that carry only text; U+20AC lies beyond Latin-1 and U+00E9 within it, so only
    // the latter is appended.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(entry->PasswordEdit(), &press);
  }
  EXPECT_EQ(entry->PasswordEdit()->text(), QStringLiteral("hunter2\u00e9"));
  // Closes the Edit dialog; TearDown disposes of the main one.
  Key(Qt::Key_Escape);
}

TEST_F(PasswordsDialogTest, WhileTheSecretStoreIsReadNothingCanBeEdited) {
  auto secrets = std::make_shared<FakeSecrets>();
  // With reads held, loading cannot finish until Release below.
  secrets->holdReads = true;
  secrets->entry = EncodePasswordList({{QStringLiteral("kept"), QStringLiteral("k")}});
  MakeStore(std::make_unique<FakeSecretStore>(secrets));
  Open();
  EXPECT_TRUE(dialog->PlaceLabel()->text().contains(QStringLiteral("Reading")));
  // The list, Add and OK stay disabled while the list is being read.
  for (QWidget* w : std::initializer_list<QWidget*>{dialog->List(), dialog->AddButton(), dialog->OkButton()}) {
    EXPECT_FALSE(w->isEnabled());
  }
  // Called directly because OK is disabled; the dialog still stays open.
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible()) << "OK waits for the list";

  secrets->Release();
  EXPECT_EQ(Focus(), dialog->List()) << "the keys go to the list once it is there";
  EXPECT_EQ(Shown(CPasswordsDialog::kLabelColumn), QStringList{QStringLiteral("kept")});
  EXPECT_TRUE(dialog->OkButton()->isEnabled());
  // Once read from the secret store, the place label names it and no longer the file.
  EXPECT_TRUE(dialog->PlaceLabel()->text().contains(QStringLiteral("secret store")));
  EXPECT_FALSE(dialog->PlaceLabel()->text().contains(QDir::toNativeSeparators(store->FilePath())));
}

TEST_F(PasswordsDialogTest, ASaveThatFailsIsToldAndTheListStaysInEffect) {
  // A plain file where the folder should be: nothing can be written there.
  std::filesystem::create_directories(dir.path());
  // A plain file at the store's folder path makes every save there fail.
  tervane::testing::WriteBytes(dir.file("QELT"), "not a folder");
  MakeStore();
  Open();
  Key(Qt::Key_Insert);
  FillEntry(QStringLiteral("site B"), QStringLiteral("b"));
  BackInDialog();
  // OK still closes the dialog although the save fails.
  Key(Qt::Key_Return);
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));
  EXPECT_TRUE(SaidOnce(QStringLiteral("could not be saved")));
  // The store keeps the added entry for this run even though nothing was written.
  EXPECT_EQ(store->Entries().size(), 1u);
  EXPECT_EQ(store->TakeFileNote(), QString()) << "no note about a file that was not written";
}

TEST_F(PasswordsDialogTest, OkWaitsForTheSecretStoreAndTellsWhenItKeptNothing) {
  auto secrets = std::make_shared<FakeSecrets>();
  secrets->refusesWrites = true;
  MakeStore(std::make_unique<FakeSecretStore>(secrets));
  // Waiting for the load leaves the list editable when the dialog opens.
  ASSERT_TRUE(SpinUntil([&] { return store->IsLoaded(); }));
  Open();
  Key(Qt::Key_Insert);
  FillEntry(QStringLiteral("site B"), QStringLiteral("b"));
  BackInDialog();
  Key(Qt::Key_Return);
  // Open until the secret store answers, and not to be closed meanwhile.
  EXPECT_TRUE(dialog->isVisible());
  // While the write is pending, Cancel is disabled and Escape is ignored.
  EXPECT_FALSE(dialog->CancelButton()->isEnabled());
  Key(Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_TRUE(SpinUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The refused write is reported once.
  EXPECT_TRUE(SaidOnce(QStringLiteral("the keyring is locked")));
  EXPECT_EQ(store->Entries().size(), 1u) << "in effect until the program ends";
}

TEST_F(PasswordsDialogTest, ANoticeFromReadingShowsInTheDialog) {
  // Creates the store folder and puts unreadable bytes in its file.
  std::filesystem::create_directories(dir.file("QELT"));
  tervane::testing::WriteBytes(
      QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(PasswordStore::kFileName))).toStdString(), "garbage");
  MakeStore();
  Open();
  // A notice label, not a message box, reports the failed read, and no row is shown.
  EXPECT_TRUE(dialog->NoticeLabel()->isVisible());
  EXPECT_TRUE(dialog->NoticeLabel()->text().contains(QStringLiteral("No password was read")));
  EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace tervane
