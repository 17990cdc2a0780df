/*
 * A dialog for giving the selected devices consecutive addresses: three Latin-1 fields, a preview
 * table and a problem label. Each change of a field's text reruns PlanAssignment over the live
 * grid and the host addresses, refilling plan_ and the table. Apply is enabled only while a plan
 * holds at least one device, so Request and Plan read after accept describe what the preview
 * showed. The dialog changes no row; the caller applies the plan.
 */
#include "CAssignDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CAPinfo.h"
#include "Latin1.h"
#include "gxListCtrl.h"

namespace tervane {

namespace {

// A word joiner between every two characters: a wrapped message never breaks
// a MAC (whose colons would otherwise be places to break a line).
QString Unbroken(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The joiner goes only between characters, so "AB" becomes A, joiner, B.
    if (i > 0) out += QChar(0x2060);
    out += text[i];
  }
  return out;
}

}  // namespace

QString CAssignDialog::KeepMacsWhole(QString message, const QStringList& macs) {
  for (const QString& mac : macs) {
    // Only texts of two or more characters are changed, and every occurrence in the message is
    // replaced.
    if (mac.size() > 1) message.replace(mac, Unbroken(mac));
  }
  return message;
}

CAssignDialog::CAssignDialog(gxListCtrl& grid, std::vector<std::string> hostAddresses, QWidget* parent)
    : QDialog(parent), grid_(grid), hostAddresses_(std::move(hostAddresses)) {
  setWindowTitle(QStringLiteral("Assign Addresses"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  first_ = new QLineEdit(this);
  mask_ = new QLineEdit(this);
  gateway_ = new QLineEdit(this);
  mask_->setPlaceholderText(QStringLiteral("each device keeps its own"));
  gateway_->setPlaceholderText(QStringLiteral("each device keeps its own"));
  // Each validator is a child of its field and keeps typed text to Latin-1, which Request converts
  // with ToLatin1.
  for (QLineEdit* e : {first_, mask_, gateway_}) e->setValidator(new Latin1Validator(e));

  // Start from the address of the first selected device: usually the
  // factory address they all share, and a hint of the network.
  const std::vector<int> rows = SelectedDeviceRows(grid_);
  // With nothing selected the field starts empty, and the preview shows the refusal "Type the
  // first address to give."
  if (!rows.empty()) first_->setText(grid_.GetItemText(rows.front(), kColIp));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&First address:"), first_);
  form->addRow(QStringLiteral("&Mask:"), mask_);
  form->addRow(QStringLiteral("&Gateway:"), gateway_);

  problem_ = new QLabel(this);
  problem_->setWordWrap(true);

  preview_ = new QTableWidget(0, 4, this);
  preview_->setHorizontalHeaderLabels(
      {QStringLiteral("MAC"), QStringLiteral("Old"), QStringLiteral("New"), QStringLiteral("Skipped")});
  preview_->verticalHeader()->hide();
  preview_->horizontalHeader()->setStretchLastSection(true);
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSelectionBehavior(QAbstractItemView::SelectRows);
  preview_->setTabKeyNavigation(false);  // Tab leaves the table for the buttons
  // Room for a MAC and two addresses from the start; the columns only widen
  // afterwards, so a refused field never narrows them.
  const QFontMetrics metrics = preview_->fontMetrics();
  // The focus frame's margin on each side plus 12 pixels of slack.
  const int room = 2 * preview_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
  preview_->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("DD:DD:DD:DD:DD:DD")) + room);
  // The Skipped column is not sized here: the header stretches the last section.
  for (int c : {1, 2}) preview_->setColumnWidth(c, metrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + room);
  // The count is taken once, when the dialog opens.
  auto* previewLabel = new QLabel(QStringLiteral("&Preview (%1 selected devices):").arg(rows.size()), this);
  previewLabel->setBuddy(preview_);

  auto* buttons = new QDialogButtonBox(this);
  apply_ = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::AcceptRole);
  apply_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(previewLabel);
  layout->addWidget(preview_, 1);
  layout->addWidget(problem_);
  layout->addWidget(buttons);

  setTabOrder(first_, mask_);
  setTabOrder(mask_, gateway_);
  setTabOrder(gateway_, preview_);
  setTabOrder(preview_, apply_);

  // setText above ran before these connections, so no signal fired for it; the explicit call fills
  // the first preview.
  for (QLineEdit* e : {first_, mask_, gateway_})
    connect(e, &QLineEdit::textChanged, this, &CAssignDialog::UpdatePreview);
  UpdatePreview();
  first_->setFocus();
  first_->selectAll();
  resize(560, 360);
}

AssignRequest CAssignDialog::Request() const {
  // Each field is trimmed, so a field of spaces counts as empty: a mask of only spaces lets each
  // device keep its own.
  return {ToLatin1(first_->text().trimmed()), ToLatin1(mask_->text().trimmed()), ToLatin1(gateway_->text().trimmed())};
}

void CAssignDialog::UpdatePreview() {
  std::string error;
  const bool planned = PlanAssignment(grid_, Request(), hostAddresses_, plan_, error);
  // PlanAssignment succeeds with no selected devices; the dialog still refuses that case.
  if (planned && plan_.addresses.empty()) error = "Select the rows of the devices to give addresses.";
  const bool ok = planned && !plan_.addresses.empty();
  // So Plan() never returns what a refused planning left behind.
  if (!planned) plan_ = {};

  // While a field is refused the devices stay listed, without new addresses.
  std::vector<provisioning::PlannedAddress> rows = plan_.addresses;
  // Devices listed from the grid with only MAC and old address; their New and Skipped cells stay
  // blank.
  if (!planned) {
    for (int r : SelectedDeviceRows(grid_)) {
      const CAPinfo& record = *grid_.GetItemData(r);
      rows.push_back({record.mac, record.ip, {}, {}});
    }
  }
  QStringList macs;
  for (const provisioning::PlannedAddress& a : rows) macs << FromLatin1(a.mac);
  // MACs named in the message, such as one with a bad mask, do not break across lines.
  problem_->setText(KeepMacsWhole(FromLatin1(error), macs));
  problem_->setVisible(!ok);
  apply_->setEnabled(ok);

  preview_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < preview_->rowCount(); ++r) {
    const provisioning::PlannedAddress& a = rows[static_cast<std::size_t>(r)];
    QStringList skipped;
    for (const std::string& s : a.skipped) skipped << FromLatin1(s);
    const QString texts[] = {FromLatin1(a.mac), FromLatin1(a.oldAddress), FromLatin1(a.newAddress),
                             skipped.join(QLatin1Char(' '))};
    // setItem gives each new item to the table, which deletes the item it replaces.
    for (int c = 0; c < 4; ++c) preview_->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
  // Widen to the content, never narrow: the columns stay put as the operator types.
  for (int c = 0; c < 3; ++c) {
    const int before = preview_->columnWidth(c);
    preview_->resizeColumnToContents(c);
    preview_->setColumnWidth(c, std::max(before, preview_->columnWidth(c)));
  }
}

}  // namespace tervane
