#include "DialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "SpinUntil.h"

namespace tervane::testing {

void WhenDialogOpens(std::function<void(QDialog*)> drive, QWidget* over) {
  QTimer::singleShot(0, [drive, over] {
    QDialog* dialog = nullptr;
    SpinUntil(
        [&] {
          dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          return dialog != nullptr && dialog != over;
        },
        3000);
    ASSERT_NE(nullptr, dialog) << "no dialog opened";
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // A dialog the test failed to close must not block the run.
    QTimer::singleShot(8000, dialog, [dialog] {
      if (dialog->isVisible()) {
        ADD_FAILURE() << dialog->windowTitle().toStdString() << " left open";
        dialog->reject();
      }
    });
    if (const char* dir = std::getenv("TERVANE_DIALOG_SHOTS")) {
      static int shot = 0;
      dialog->grab().save(
          QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(dir)).arg(++shot).arg(dialog->windowTitle()));
    }
    drive(dialog);
  });
}

QWidget* Focus() {
  QWidget* dialog = QApplication::activeModalWidget();
  return dialog != nullptr ? dialog->focusWidget() : QApplication::focusWidget();
}

void Type(const QString& text) { QTest::keyClicks(Focus(), text); }

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(Focus(), key, modifiers); }

}  // namespace tervane::testing
