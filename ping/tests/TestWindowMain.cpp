// Tolvex as it runs (CTolvexApp, its dialog, its end), with a hand of the
// test's own to close the window, for the tests that need Tolvex processes:
// TOLVEX_TEST_CLOSE says when.
//   busy   once the first run has started (printing "closing"): the window
//          is closed while the engine waits.
//   input  once the first run has ended ("idle" printed), when a line or the
//          end of the input arrives: several windows closed at one moment.
// The window is closed the way its close box closes it.

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CTolvexApp.h"
#include "CTolvexDlg.h"

namespace {

tervane::CTolvexDlg* FindDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dlg = qobject_cast<tervane::CTolvexDlg*>(w); dlg != nullptr && dlg->isVisible()) return dlg;
  return nullptr;
}

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

void CloseWhenTold() {
  const char* mode = std::getenv("TOLVEX_TEST_CLOSE");
  if (mode == nullptr) return;
  const bool whenBusy = std::strcmp(mode, "busy") == 0;
  auto* watch = new QTimer(QCoreApplication::instance());
  QObject::connect(watch, &QTimer::timeout, [watch, whenBusy] {
    tervane::CTolvexDlg* dlg = FindDialog();
    if (dlg == nullptr) return;
    if (whenBusy) {
      if (!dlg->isBusy()) return;
      watch->stop();
      Say("closing");
      QTimer::singleShot(300, dlg, [dlg] { dlg->close(); });
      return;
    }
    if (dlg->isBusy()) return;
    watch->stop();
    Say("idle");
    auto* input = new QSocketNotifier(0, QSocketNotifier::Read, dlg);
    QObject::connect(input, &QSocketNotifier::activated, dlg, [dlg, input] {
      input->setEnabled(false);
      dlg->close();
    });
  });
  watch->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(CloseWhenTold)

int main(int argc, char** argv) {
  tervane::CTolvexApp app(argc, argv);
  return app.InitInstance();
}
