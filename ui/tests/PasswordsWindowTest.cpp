// Tools > Passwords in the main window: the dialog opens on the application's
// password store. (The window tests keep that store in their scratch folder,
// file only: see TervaneTestMain.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "CMainFrame.h"
#include "CPasswordsDialog.h"
#include "CVantelApp.h"
#include "SpinUntil.h"

using namespace tervane;
using tervane::testing::SpinUntil;

// Saves one entry into the application's password store, opens the dialog from Tools > Passwords,
// and checks that the dialog names the store's file and lists exactly that entry.
TEST(TervanePasswords, ToolsPasswordsOpensTheDialogOnTheApplicationsStore) {
  CSystemTray::SetAvailabilityForTesting(0);
  PasswordStore& store = CVantelApp::instance()->passwords();
  // The test waits until the store reports itself loaded before saving, so that the entry saved
  // below is the one the dialog reads.
  ASSERT_TRUE(SpinUntil([&] { return store.IsLoaded(); }));
  ASSERT_TRUE(store.Save({{QStringLiteral("site B"), QStringLiteral("b")}}));

  auto frame = std::make_unique<CMainFrame>(CVantelApp::instance()->m_config);
  ASSERT_TRUE(frame->OnCreate());
  frame->show();
  QMenu* tools = nullptr;
  for (QAction* a : frame->menuBar()->actions()) {
    if (a->text() == QStringLiteral("Tools")) tools = a->menu();
  }
  ASSERT_NE(tools, nullptr);
  // The Passwords item must be the last action in the Tools menu, and the next line checks that
  // Option comes right before it.
  QAction* passwords = tools->actions().back();
  EXPECT_EQ(passwords->text(), QStringLiteral("Pass&words..."));
  EXPECT_EQ(tools->actions()[tools->actions().size() - 2], frame->optionAction()) << "right after Option";

  QString place;
  QStringList labels;
  // The checks after trigger() assume that the dialog runs modally inside trigger(). This
  // zero-delay timer fires in the dialog's event loop, reads the dialog, and rejects it so that
  // trigger() can return.
  QTimer::singleShot(0, [&] {
    CPasswordsDialog* dialog = nullptr;
    // The dialog may not yet be the active modal widget when the timer fires, so the code polls
    // for it.
    SpinUntil([&] { return (dialog = qobject_cast<CPasswordsDialog*>(QApplication::activeModalWidget())) != nullptr; });
    ASSERT_NE(dialog, nullptr) << "no dialog opened";
    place = dialog->PlaceLabel()->text();
    for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) labels << dialog->List()->topLevelItem(i)->text(0);
    dialog->reject();
  });
  passwords->trigger();
  EXPECT_TRUE(place.contains(QDir::toNativeSeparators(store.FilePath()))) << place.toStdString();
  EXPECT_EQ(labels, QStringList{QStringLiteral("site B")});
  // The frame is destroyed before tray availability is restored, as the other window tests also
  // do.
  frame.reset();
  CSystemTray::SetAvailabilityForTesting(-1);
}
