#include "CBulkTools.h"

#include <QAction>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

#include "UserSettings.h"
#include "AddressPlan.h"
#include "BulkEdits.h"
#include "CAssignDialog.h"
#include "CCsvFileDialog.h"
#include "CVantelView.h"
#include "MessageBox.h"
#include "gxListCtrl.h"

namespace tervane {

namespace {

// Tervane's profile beside Tolvex's: the user's, never config.xml.

}  // namespace

CBulkTools::CBulkTools(CVantelView& view, QWidget* window)
    : QObject(window), view_(view), window_(window), hostAddresses_(provisioning::HostAddresses) {
  auto make = [window](const QString& text, const QString& prompt) {
    auto* a = new QAction(text, window);
    a->setStatusTip(prompt);
    return a;
  };
  export_ = make(QStringLiteral("&Export..."), QStringLiteral("Write the rows to a CSV file"));
  import_ = make(QStringLiteral("&Import..."), QStringLiteral("Read settings for the rows from a CSV file"));
  assign_ = make(QStringLiteral("&Assign Addresses..."),
                 QStringLiteral("Give the selected devices consecutive addresses"));
  connect(export_, &QAction::triggered, this, &CBulkTools::OnExport);
  connect(import_, &QAction::triggered, this, &CBulkTools::OnImport);
  connect(assign_, &QAction::triggered, this, &CBulkTools::OnAssign);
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
  CCsvFileDialog dialog(CCsvFileDialog::Mode::Export, Folder(kExportFolderKey), grid->GetItemCount(), selected,
                        window_);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!ExportGrid(*grid, dialog.Path(), dialog.SelectedOnly(), &error)) {
    ShowMessageBox(window_, QStringLiteral("Cannot export to %1: %2.").arg(dialog.Path(), error));
    return;
  }
  RememberFolder(kExportFolderKey, dialog.Path());
}

void CBulkTools::OnImport() {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr) return;
  grid->setFocus();
  CCsvFileDialog dialog(CCsvFileDialog::Mode::Import, Folder(kImportFolderKey), 0, 0, window_);
  if (dialog.exec() != QDialog::Accepted) return;
  ImportReport report;
  QString error;
  if (!ImportIntoGrid(*grid, dialog.Path(), report, &error)) {
    ShowMessageBox(window_, QStringLiteral("Cannot import %1: %2.").arg(dialog.Path(), error));
    return;
  }
  RememberFolder(kImportFolderKey, dialog.Path());
  CImportReportDialog summary(ImportReportText(report), window_);
  summary.exec();
}

void CBulkTools::OnAssign() {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr) return;
  grid->setFocus();
  if (SelectedDeviceRows(*grid).empty()) {
    ShowMessageBox(window_, QStringLiteral("Select the rows of the devices to give addresses."));
    return;
  }
  CAssignDialog dialog(*grid, hostAddresses_(), window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString refused = ApplyAssignment(*grid, dialog.Request(), dialog.Plan());
  if (!refused.isEmpty()) ShowMessageBox(window_, refused);
}

}  // namespace tervane
