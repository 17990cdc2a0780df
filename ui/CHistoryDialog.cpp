/*
 * Shows recorded pushes in a read-only table. The constructor builds a seven-column model behind a
 * case-insensitive filter proxy, then asks the store for the pushes of the given MACs. The store's
 * callback reaches Show through a QPointer, so a reply that arrives after the dialog is gone is
 * dropped. Show fills the model, marks it loaded and emits loadedPushes. UpdateCount keeps the
 * count label and the Export button in step with the filter, and ExportTo writes the proxy's rows,
 * in their shown order, as CSV.
 */
#include "CHistoryDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "CFilterBox.h"
#include "Csv.h"
#include "DeviceSettings.h"
#include "InventoryThread.h"
#include "IsoTime.h"
#include "Latin1.h"
#include "MessageBox.h"
#include "WholeFile.h"

namespace tervane {
namespace {

// Export's default save dialog; an empty string means it was cancelled or nothing was chosen. A
// name typed without a suffix gets .csv.
QString DefaultChooser(QWidget* parent) {
  QFileDialog dialog(parent, QStringLiteral("Export History"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

// The device's text as the cell shows it: a field's old and new values.
QString ChangesCell(const std::vector<inventory::FieldChange>& fields) {
  QStringList parts;
  for (const inventory::FieldChange& f : fields) {
    // Each change reads as "field before → after", for example "ssid a → b"; several are joined
    // with ", ".
    parts << QStringLiteral("%1 %2 \u2192 %3").arg(FromLatin1(f.field), FromLatin1(f.before), FromLatin1(f.after));
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

CHistoryDialog::CHistoryDialog(InventoryThread& store, std::vector<std::string> macs, QWidget* parent)
    : QDialog(parent),
      filter_(new CFilterBox({}, this)),
      table_(new QTableView(this)),
      count_(new QLabel(this)),
      chooser_(DefaultChooser) {
  setObjectName(QStringLiteral("historyDialog"));
  // One MAC names the device, none means every device, and more give a count, so three MACs give
  // "History of 3 devices".
  setWindowTitle(macs.size() == 1 ? QStringLiteral("History of %1").arg(FromLatin1(macs.front()))
                 : macs.empty()   ? QStringLiteral("History of every device")
                                  : QStringLiteral("History of %1 devices").arg(macs.size()));
  model_.setColumnCount(kColumnCount);
  model_.setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("MAC"), QStringLiteral("Login"),
                                    QStringLiteral("Host"), QStringLiteral("Program"), QStringLiteral("Fields"),
                                    QStringLiteral("Outcome")});
  proxy_.setSourceModel(&model_);
  // The grid's filter: the text in any column, letter case aside.
  proxy_.setFilterKeyColumn(-1);
  proxy_.setFilterCaseSensitivity(Qt::CaseInsensitive);
  table_->setObjectName(QStringLiteral("historyTable"));
  table_->setModel(&proxy_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table instead of moving between cells, following the tab order set below.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setAlternatingRowColors(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  export_ = buttons->addButton(QStringLiteral("&Export..."), QDialogButtonBox::ActionRole);
  export_->setObjectName(QStringLiteral("exportButton"));
  // Stays disabled until UpdateCount, after loading, finds at least one shown row.
  export_->setEnabled(false);
  connect(export_, &QPushButton::clicked, this, &CHistoryDialog::OnExport);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(filter_);
  layout->addWidget(table_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(count_, 1);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);
  setTabOrder(filter_->edit(), table_);
  setTabOrder(table_, export_);

  connect(filter_, &CFilterBox::textChanged, this, [this](const QString& text) {
    proxy_.setFilterFixedString(text);
    UpdateCount();
  });
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, filter_, &CFilterBox::FocusText);
  // Stays until Show runs: UpdateCount returns early while loaded_ is false, so typing in the
  // filter meanwhile leaves this text in place.
  count_->setText(QStringLiteral("Reading the inventory..."));
  resize(920, 420);

  // The title was built from macs before it is moved here.
  store.LoadPushes(std::move(macs), [dialog = QPointer<CHistoryDialog>(this)](std::vector<inventory::PushEntry> p) {
    if (dialog) dialog->Show(std::move(p));
  });
}

void CHistoryDialog::Show(std::vector<inventory::PushEntry> pushes) {
  // Existing rows are dropped first, so a second call replaces the table rather than adding to it.
  model_.setRowCount(0);
  for (const inventory::PushEntry& p : pushes) {
    QList<QStandardItem*> row;
    for (const QString& text :
         {QString::fromStdString(inventory::FormatIsoTime(p.when)), FromLatin1(p.mac), QString::fromStdString(p.login),
          QString::fromStdString(p.host), QString::fromStdString(p.program), ChangesCell(p.fields),
          QString::fromStdString(p.outcome)}) {
      auto* item = new QStandardItem(text);
      // Word wrap is off, so a long cell is cut off in the table and its full text shows in the
      // tooltip.
      item->setToolTip(text);
      row << item;
    }
    model_.appendRow(row);
  }
  table_->resizeColumnsToContents();
  loaded_ = true;
  UpdateCount();
  emit loadedPushes(static_cast<int>(pushes.size()));
}

void CHistoryDialog::UpdateCount() {
  if (!loaded_) return;
  // With 40 pushes of which 12 match the filter, the label reads "12 of 40 shown"; with no filter
  // both counts are equal.
  const int shown = proxy_.rowCount(), all = model_.rowCount();
  if (all == 0) {
    count_->setText(QStringLiteral("No push is recorded for these devices."));
  } else if (shown == all) {
    count_->setText(QStringLiteral("%1 push(es), newest first").arg(QLocale().toString(all)));
  } else {
    count_->setText(QStringLiteral("%1 of %2 shown").arg(QLocale().toString(shown), QLocale().toString(all)));
  }
  // Export writes only shown rows, so it is disabled when the filter hides them all or nothing was
  // recorded.
  export_->setEnabled(shown > 0);
}

QString CHistoryDialog::Cell(int shownRow, int column) const {
  // shownRow counts rows of the proxy after filtering, not rows of the model.
  return proxy_.index(shownRow, column).data().toString();
}

bool CHistoryDialog::ExportTo(const QString& path, QString* error) const {
  // The header names follow the order of the Column enum that the loop below walks.
  std::string csv = provisioning::CsvLine({"time", "mac", "login", "host", "program", "fields", "outcome"});
  for (int row = 0; row < proxy_.rowCount(); ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < kColumnCount; ++column) {
      QString text = Cell(row, column);
      // The arrow is the table's; the file says it as tervanectl does.
      if (column == kFields) text.replace(QStringLiteral(" \u2192 "), QStringLiteral(" -> "));
      // Each cell is converted to UTF-8 and passed through SpreadsheetSafe before it goes into the
      // line.
      cells.push_back(provisioning::SpreadsheetSafe(text.toUtf8().toStdString()));
    }
    csv += provisioning::CsvLine(cells);
  }
  // The whole text is written in one call; on failure `error` carries the reason that OnExport
  // shows.
  return WriteWholeFile(path, csv, error);
}

void CHistoryDialog::OnExport() {
  const QString path = chooser_(this);
  // An empty path means the chooser was cancelled, and nothing is written.
  if (path.isEmpty()) return;
  QString error;
  if (!ExportTo(path, &error)) ShowMessageBox(this, QStringLiteral("Cannot export to %1: %2.").arg(path, error));
}

}  // namespace tervane
