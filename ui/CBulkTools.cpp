/*
 * Wires the Export, Import and Assign Addresses actions to their dialogs and to the BulkEdits
 * functions, always over the view's current grid. Import reads a small file at once; a large one
 * is read on a std::thread owned by a Reading, while a window-modal progress dialog and a local
 * event loop wait, polling the done flag every 20 ms. A cancelled reading that has not ended moves
 * to abandoned_, whose entries are erased once done, or all at destruction, where each Reading's
 * destructor joins its thread. The folder of each file used is remembered in the user settings.
 */
#include "CBulkTools.h"

#include <QAction>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "AddressPlan.h"
#include "BulkEdits.h"
#include "CAssignDialog.h"
#include "CCsvFileDialog.h"
#include "CVantelView.h"
#include "MessageBox.h"
#include "UserSettings.h"
#include "gxListCtrl.h"

namespace tervane {

// One file read on a thread of its own. The thread touches only this.
struct CBulkTools::Reading {
  QString path;
  std::vector<provisioning::ApplyLine> lines;
  QString error;
  bool ok = false;
  // Set last by the thread, after ok, lines and error; the window reads those only after seeing it
  // true.
  std::atomic<bool> done{false};
  std::thread thread;

  ~Reading() {
    // Erasing a Reading therefore waits for its thread to end.
    if (thread.joinable()) thread.join();
  }
};

CBulkTools::CBulkTools(CVantelView& view, QWidget* window)
    : QObject(window),
      view_(view),
      window_(window),
      hostAddresses_(provisioning::HostAddresses),
      reader_(ReadImportFile) {
  auto make = [window](const QString& text, const QString& prompt) {
    auto* a = new QAction(text, window);
    a->setStatusTip(prompt);
    return a;
  };
  export_ = make(QStringLiteral("&Export..."), QStringLiteral("Write the rows to a CSV file"));
  import_ = make(QStringLiteral("&Import..."), QStringLiteral("Read settings for the rows from a CSV file"));
  assign_ =
      make(QStringLiteral("&Assign Addresses..."), QStringLiteral("Give the selected devices consecutive addresses"));
  connect(export_, &QAction::triggered, this, &CBulkTools::OnExport);
  connect(import_, &QAction::triggered, this, &CBulkTools::OnImport);
  connect(assign_, &QAction::triggered, this, &CBulkTools::OnAssign);
}

CBulkTools::~CBulkTools() { ForgetEndedReadings(true); }

void CBulkTools::ForgetEndedReadings(bool wait) {
  // With wait false only ended readings are erased, so no join blocks; with wait true all are
  // erased, each destructor waiting for its thread.
  std::erase_if(abandoned_, [wait](const std::unique_ptr<Reading>& r) { return wait || r->done; });
}

CBulkTools::ReadOutcome CBulkTools::ReadForImport(const QString& path, std::vector<provisioning::ApplyLine>& lines,
                                                  QString* error) {
  // Each import drops the abandoned readings that have ended by now.
  ForgetEndedReadings(false);
  // A regular file is measured by its size; anything else is refused by the
  // reader at once, without reading.
  const QFileInfo info(path);
  // With kReadAsideBytes at 1 MiB, a 512 KiB file is read here and a 2 MiB one on a thread;
  // anything but a regular file is also read here.
  if (!info.isFile() || info.size() < kReadAsideBytes) {
    return reader_(path, lines, error) ? ReadOutcome::Read : ReadOutcome::Refused;
  }

  auto reading = std::make_unique<Reading>();
  reading->path = path;
  // The pointer stays valid while the thread runs: the unique_ptr is kept here or in abandoned_
  // until its thread is joined.
  Reading* r = reading.get();
  // The reader is copied into the thread, so a later SetFileReader does not reach a running
  // reading.
  reading->thread = std::thread([r, reader = reader_] {
    r->ok = reader(r->path, r->lines, &r->error);
    r->done = true;
  });

  // A range of 0 to 0 shows a busy indicator instead of a percentage.
  QProgressDialog progress(QStringLiteral("Reading %1...").arg(info.fileName()), QStringLiteral("Cancel"), 0, 0,
                           window_);
  progress.setWindowTitle(QStringLiteral("Import"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  QEventLoop loop;
  bool cancelled = false;
  connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  // The reading thread only sets a flag; the window looks at it.
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (r->done) loop.quit();
  });
  poll.start(20);
  progress.show();
  // A reading that has already ended skips the loop; otherwise the timer or Cancel ends it.
  if (!r->done) loop.exec();
  poll.stop();
  progress.hide();

  if (cancelled && !r->done) {
    // The grid stays as it was; the reading ends on its own and is dropped.
    abandoned_.push_back(std::move(reading));
    return ReadOutcome::Cancelled;
  }
  // A cancel that came after the reading ended still cancels; the Reading is destroyed on return,
  // and its join returns at once.
  if (cancelled) return ReadOutcome::Cancelled;
  // done is true, so the join only waits for the thread's function to return.
  reading->thread.join();
  lines = std::move(reading->lines);
  if (error) *error = reading->error;
  return reading->ok ? ReadOutcome::Read : ReadOutcome::Refused;
}

QString CBulkTools::Folder(const char* key) const { return UserSettings().value(QLatin1String(key)).toString(); }

void CBulkTools::RememberFolder(const char* key, const QString& path) {
  UserSettings().setValue(QLatin1String(key), QFileInfo(path).absolutePath());
}

void CBulkTools::OnExport() {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr) return;
  grid->setFocus();  // ends an open editor, so its value is exported
  int selected = 0;
  for (int r = grid->GetNextSelectedItem(-1); r >= 0; r = grid->GetNextSelectedItem(r)) ++selected;
  CCsvFileDialog dialog(CCsvFileDialog::Mode::Export, Folder(kExportFolderKey), grid->GetShownCount(), selected,
                        window_);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!ExportGrid(*grid, dialog.Path(), dialog.SelectedOnly(), &error)) {
    ShowMessageBox(window_, QStringLiteral("Cannot export to %1: %2.").arg(dialog.Path(), error));
    return;
  }
  // The folder is remembered only after a successful export.
  RememberFolder(kExportFolderKey, dialog.Path());
}

void CBulkTools::OnImport() {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr) return;
  grid->setFocus();
  // An import dialog shows no row counts, so both are 0.
  CCsvFileDialog dialog(CCsvFileDialog::Mode::Import, Folder(kImportFolderKey), 0, 0, window_);
  if (dialog.exec() != QDialog::Accepted) return;
  std::vector<provisioning::ApplyLine> lines;
  QString error;
  switch (ReadForImport(dialog.Path(), lines, &error)) {
    case ReadOutcome::Cancelled:
      return;
    case ReadOutcome::Refused:
      ShowMessageBox(window_, QStringLiteral("Cannot import %1: %2.").arg(dialog.Path(), error));
      return;
    case ReadOutcome::Read:
      break;
  }
  // The rows as they are now: they may have changed while the file was read.
  grid = view_.grid();
  if (grid == nullptr) return;
  grid->setFocus();
  ImportReport report;
  ApplyImportLines(*grid, lines, report);
  RememberFolder(kImportFolderKey, dialog.Path());
  CImportReportDialog summary(ImportReportText(report), window_);
  summary.exec();
}

void CBulkTools::OnAssign() {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr) return;
  grid->setFocus();
  // Checked before the dialog opens, so an empty selection gets a message box instead.
  if (SelectedDeviceRows(*grid).empty()) {
    ShowMessageBox(window_, QStringLiteral("Select the rows of the devices to give addresses."));
    return;
  }
  // The host addresses are fetched anew each time the dialog opens.
  CAssignDialog dialog(*grid, hostAddresses_(), window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString refused = ApplyAssignment(*grid, dialog.Request(), dialog.Plan());
  // Shown after the accepted edits are in place; each refused row is unchanged.
  if (!refused.isEmpty()) ShowMessageBox(window_, refused);
}

}  // namespace tervane
