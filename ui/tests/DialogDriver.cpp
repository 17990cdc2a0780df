/*
 * Finds the modal dialog a command opens and hands it to a test's function, and sends keys to
 * whatever widget of it has the focus. WhenDialogOpens posts the search to the event loop;
 * LookForDialog polls the active modal widget within one 3000 ms budget, looks again from a
 * progress dialog's own loop when one is in the way, arms an 8 s watchdog and may save a picture
 * before calling drive. Focus, Type and Key target the focus widget of the active modal dialog.
 */
#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "SpinUntil.h"

namespace tervane::testing {

namespace {

// Polls with what is left of a 3000 ms budget shared by all retries: after 2,900 ms, 100 ms
// remain; past 3000 the wait is 0. A match must differ from over, and be a progress dialog only
// when one is asked for.
void LookForDialog(std::function<void(QDialog*)> drive, QWidget* over, bool progress,
                   std::shared_ptr<QElapsedTimer> waited) {
  QDialog* dialog = nullptr;
  bool progressRuns = false;
  SpinUntil(
      [&] {
        dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const bool isProgress = qobject_cast<QProgressDialog*>(dialog) != nullptr;
        progressRuns = isProgress && !progress;
        return progressRuns || (dialog != nullptr && dialog != over && isProgress == progress);
      },
      static_cast<int>(std::max<qint64>(0, 3000 - waited->elapsed())));
  if (progressRuns && waited->elapsed() < 3000) {
    // Waiting here would hold up the progress dialog's own loop: look again
    // from the loop it runs.
    QTimer::singleShot(20, [=] { LookForDialog(drive, over, progress, waited); });
    return;
  }
  // ASSERT in this void function returns before drive when nothing fitting was found.
  ASSERT_TRUE(dialog != nullptr && dialog != over && !progressRuns) << "no dialog opened";
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // A dialog the test failed to close must not block the run.
  QTimer::singleShot(8000, dialog, [dialog] {
    if (dialog->isVisible()) {
      ADD_FAILURE() << dialog->windowTitle().toStdString() << " left open";
      dialog->reject();
    }
  });
  if (const char* dir = std::getenv("TERVANE_DIALOG_SHOTS")) {
    // Numbers the pictures in the order dialogs open over the whole run.
    static int shot = 0;
    dialog->grab().save(
        QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(dir)).arg(++shot).arg(dialog->windowTitle()));
  }
  drive(dialog);
}

}  // namespace

void WhenDialogOpens(std::function<void(QDialog*)> drive, QWidget* over, bool progress) {
  // Posted to the event loop, so the search starts after the caller has gone on to the command
  // that opens the dialog.
  QTimer::singleShot(0, [drive, over, progress] {
    // Shared with every retry, so all of them draw on one time budget.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    LookForDialog(drive, over, progress, waited);
  });
}

QWidget* Focus() {
  QWidget* dialog = QApplication::activeModalWidget();
  // Without a modal dialog, the application's focus widget.
  return dialog != nullptr ? dialog->focusWidget() : QApplication::focusWidget();
}

void Type(const QString& text) { QTest::keyClicks(Focus(), text); }

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(Focus(), key, modifiers); }

}  // namespace tervane::testing
