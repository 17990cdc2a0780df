/*
 * Builds the Export and Import dialogs: a path field with Browse, plus a choice of all or selected
 * rows for an export, or a note for an import. OK is enabled only while the trimmed path is
 * non-empty and not an existing folder. Browse calls the replaceable chooser, seeded with Path(),
 * and writes its answer back in native separators. Path() turns them back into '/'.
 * CImportReportDialog shows a given text read-only and unwrapped, with only a Close button.
 */
#include "CCsvFileDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tervane {

namespace {

QString DefaultChooser(QWidget* parent, CCsvFileDialog::Mode mode, const QString& start) {
  const QString filter = QStringLiteral("CSV files (*.csv);;All files (*)");
  return mode == CCsvFileDialog::Mode::Export
             ? QFileDialog::getSaveFileName(parent, QStringLiteral("Export"), start, filter)
             : QFileDialog::getOpenFileName(parent, QStringLiteral("Import"), start, filter);
}

}  // namespace

CCsvFileDialog::CCsvFileDialog(Mode mode, const QString& folder, int rowCount, int selectedCount, QWidget* parent)
    : QDialog(parent), mode_(mode), chooser_(DefaultChooser) {
  const bool exporting = mode == Mode::Export;
  setWindowTitle(exporting ? QStringLiteral("Export") : QStringLiteral("Import"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  path_ = new QLineEdit(this);
  // An empty folder falls back to home. Export proposes devices.csv inside it, so /home/u becomes
  // /home/u/devices.csv. Import keeps the folder with a trailing slash, ready for a file name to
  // be typed after it.
  QString start = folder.isEmpty() ? QDir::homePath() : folder;
  if (exporting)
    start = QDir(start).filePath(QStringLiteral("devices.csv"));
  else if (!start.endsWith(QLatin1Char('/')))
    start += QLatin1Char('/');
  path_->setText(QDir::toNativeSeparators(start));
  auto* pathLabel = new QLabel(QStringLiteral("&File:"), this);
  pathLabel->setBuddy(path_);
  browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
  // Not auto-default, so Enter in the path field reaches the default Export or Import button
  // rather than Browse.
  browse_->setAutoDefault(false);
  connect(browse_, &QPushButton::clicked, this, &CCsvFileDialog::Browse);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(pathLabel);
  fileRow->addWidget(path_, 1);
  fileRow->addWidget(browse_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);

  if (exporting) {
    auto* rows = new QGroupBox(QStringLiteral("Rows"), this);
    all_ = new QRadioButton(QStringLiteral("&All rows (%1)").arg(rowCount), rows);
    selected_ = new QRadioButton(QStringLiteral("&Selected rows (%1)").arg(selectedCount), rows);
    // With no selected rows, Selected is disabled and All starts checked; otherwise Selected
    // starts checked.
    selected_->setEnabled(selectedCount > 0);
    (selectedCount > 0 ? selected_ : all_)->setChecked(true);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->addWidget(all_);
    rowsLayout->addWidget(selected_);
    layout->addWidget(rows);
  } else {
    auto* note = new QLabel(QStringLiteral("A CSV file with a mac column, as File > Export writes it. "
                                           "Its values become edits of the rows with those MACs; "
                                           "nothing is sent until Update."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
  }

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(exporting ? QStringLiteral("&Export") : QStringLiteral("&Import"),
                           QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  auto enableOk = [this] {
    const QString text = path_->text().trimmed();
    // A path naming an existing folder, such as the Import's starting one, keeps OK disabled until
    // a file is named.
    ok_->setEnabled(!text.isEmpty() && !QFileInfo(text).isDir());
  };
  connect(path_, &QLineEdit::textChanged, this, enableOk);
  // Run once so the starting text sets the button before any edit.
  enableOk();

  // The file name, then Browse, the row choice and the buttons.
  setTabOrder(path_, browse_);
  if (exporting) {
    setTabOrder(browse_, all_);
    setTabOrder(all_, selected_);
    setTabOrder(selected_, ok_);
  } else {
    setTabOrder(browse_, ok_);
  }
  path_->setFocus();
  if (exporting) {
    // The name selected, ready to be typed over; the folder stays.
    const QString text = path_->text();
    const qsizetype slash = text.lastIndexOf(QDir::separator());
    path_->setSelection(static_cast<int>(slash + 1), static_cast<int>(text.size() - slash - 1));
  } else {
    // Import puts the cursor after the folder's trailing slash with nothing selected.
    path_->end(false);
  }
  resize(520, sizeHint().height());
}

QString CCsvFileDialog::Path() const { return QDir::fromNativeSeparators(path_->text().trimmed()); }

// Always false for an import, where selected_ is never created.
bool CCsvFileDialog::SelectedOnly() const { return selected_ != nullptr && selected_->isChecked(); }

void CCsvFileDialog::Browse() {
  const QString chosen = chooser_(this, mode_, Path());
  // A cancelled chooser returns an empty string and leaves the field as it was.
  if (!chosen.isEmpty()) path_->setText(QDir::toNativeSeparators(chosen));
  path_->setFocus();
}

CImportReportDialog::CImportReportDialog(const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Import"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  text_ = new QPlainTextEdit(text, this);
  text_->setReadOnly(true);
  // Tab moves focus on to Close instead of being inserted into the read-only text.
  text_->setTabChangesFocus(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so it closes the dialog through reject().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addWidget(buttons);
  buttons->button(QDialogButtonBox::Close)->setDefault(true);
  text_->setFocus();
  resize(520, 300);
}

}  // namespace tervane
