#include "CVantelView.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "WholeFile.h"
#include "ApplyPlan.h"
#include "CConfig.h"
#include "DeviceColumns.h"
#include "Doctor.h"
#include "DocumentFile.h"
#include "Latin1.h"
#include "MessageBox.h"
#include "NetworkSettings.h"
#include "gxListCtrl.h"

namespace tervane {

CVantelView* theView = nullptr;

namespace {

// Images of the grid rows, by device type.
constexpr int kAccessPointImage = 0;
constexpr int kClientImage = 1;
constexpr int kUpdatedOffset = 2;

// A document larger than this is not one Tervane wrote.
constexpr qint64 kMaxDocumentBytes = 256LL * 1024 * 1024;

}  // namespace

CVantelView::CVantelView(CConfig& config, QWidget* parent)
    : QWidget(parent), config_(config), startProcess_([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
      }) {
  theView = this;
  noAnswer_.setSingleShot(true);
  noAnswer_.setInterval(kNoAnswerMs);
  connect(&noAnswer_, &QTimer::timeout, this, &CVantelView::ShowFindings);
  ackTimer_.setSingleShot(true);
  connect(&ackTimer_, &QTimer::timeout, this, &CVantelView::OnAckTimeout);
  verifyTimer_.setSingleShot(true);
  connect(&verifyTimer_, &QTimer::timeout, this, &CVantelView::StartVerification);
  verifyWait_.setSingleShot(true);
  connect(&verifyWait_, &QTimer::timeout, this, &CVantelView::OnVerifyWaitOver);
}

CVantelView::~CVantelView() {
  // The grid's rows point into the socket's list: the grid goes first.
  delete grid_;
  grid_ = nullptr;
  if (theView == this) theView = nullptr;
}

void CVantelView::OnInitialUpdate() {
  if (grid_ != nullptr) {
    // New document: the grid and the socket exist; start over with a fresh cycle.
    Refresh();
    return;
  }
  grid_ = new gxListCtrl(this);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->SetEditLabels(true);
  grid_->InsertDeviceColumns();
  grid_->FitToClient(width(), height());
  grid_->show();
  grid_->setFocus();
  connect(grid_, &gxListCtrl::PingRequested, this, &CVantelView::PingSelected);
  connect(grid_, &gxListCtrl::SelectAllRequested, this, &CVantelView::SelectAll);

  socket_ = std::make_unique<CAsyncSocketSch>(this);
  grid_->SetAPList(&socket_->protocol().apList);
  connect(socket_.get(), &CAsyncSocketSch::batchHandled, this, &CVantelView::InsertPendingRows);
  const NetworkSettings network = NetworkSettings::Load();
  probed_ = network.interfaces;
  std::vector<std::string> names;
  for (const QString& n : probed_) names.push_back(n.toStdString());
  socket_->ChooseInterfaces(names);
  if (!socket_->Open(network.sourcePort)) {
    ShowMessageBox(this, QStringLiteral("The device socket could not be opened: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(socket_->socket().lastError()))));
  }
  Refresh();
}

void CVantelView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (grid_) grid_->FitToClient(event->size().width(), event->size().height());
}

void CVantelView::Refresh() {
  if (!grid_) return;
  grid_->setFocus();  // ends an open editor before its row goes away
  grid_->DeleteAllItems();
  ackTimer_.stop();
  updateSent_.clear();
  sentValues_.clear();
  verifyTimer_.stop();
  verifyWait_.stop();
  toVerify_.clear();
  verifying_.clear();
  kept_.clear();
  socket_->protocol().ClearRoundFlags();
  pending_.clear();
  rowCount_ = 0;
  apCount_ = 0;
  clientCount_ = 0;
  EmitCounts();
  emit findingsChanged({}, {});
  socket_->StartDiscovery();
  noAnswer_.start();
}

std::vector<NetInterface> CVantelView::AvailableInterfaces() { return ProbeInterfaces(); }

void CVantelView::SetProbedInterfaces(const QStringList& names) {
  probed_ = names;
  NetworkSettings network = NetworkSettings::Load();
  network.interfaces = names;
  network.Save();
  std::vector<std::string> chosen;
  for (const QString& n : names) chosen.push_back(n.toStdString());
  if (socket_) socket_->ChooseInterfaces(chosen);
  Refresh();
}

void CVantelView::ShowFindings() {
  if (!socket_ || rowCount_ > 0) return;
  QStringList lines;
  QString first;
  for (const Finding& f : Diagnose(GatherHostFacts(NetworkSettings::Load().sourcePort))) {
    lines << FromLatin1(f.Line());
    if (first.isEmpty() && (f.verdict == Verdict::Problem || f.verdict == Verdict::Unknown))
      first = FromLatin1(f.check + ": " + f.detail);
  }
  const QString summary = QStringLiteral("No device answered. %1")
                              .arg(first.isEmpty() ? QStringLiteral("The network checks found nothing wrong.") : first);
  emit findingsChanged(summary, lines.join(QLatin1Char('\n')));
}

void CVantelView::UpdateSelected() {
  if (!socket_ || !grid_) return;
  // A request goes out for a selected, modified record, which the request
  // then clears: what was modified before and is not after was sent.
  std::vector<CAPinfo*> candidates;
  for (int row = grid_->GetNextSelectedItem(-1); row >= 0; row = grid_->GetNextSelectedItem(row)) {
    CAPinfo* record = grid_->GetItemData(row);
    if (record && record->modified) candidates.push_back(record);
  }
  socket_->protocol().UpdateSelected();
  std::vector<CAPinfo*> sent;
  for (CAPinfo* record : candidates) {
    if (!record->modified) sent.push_back(record);
  }
  if (sent.empty()) return;
  updateSent_ = std::move(sent);
  // What was sent, for the comparison with the devices' next replies.
  sentValues_.assign(updateSent_.size(), CAPinfo());
  for (std::size_t i = 0; i < updateSent_.size(); ++i) sentValues_[i] = *updateSent_[i];
  acked_ = 0;
  ackWaitOver_ = false;
  verified_ = 0;
  notVerified_ = 0;
  verifyTimer_.stop();
  verifyWait_.stop();
  toVerify_.clear();
  verifying_.clear();
  kept_.clear();
  for (CAPinfo* record : updateSent_) {
    record->updated = 0;
    const int row = RowOfRecord(record);
    grid_->Model()->SetNote(row, QString());
    grid_->Model()->RowChanged(row);
  }
  ReportUpdate();
  ackTimer_.start(ackTimeoutMs_);
}

int CVantelView::RowOfRecord(const CAPinfo* record) const {
  for (int row = 0; row < grid_->GetItemCount(); ++row) {
    if (grid_->GetItemData(row) == record) return row;
  }
  return -1;
}

void CVantelView::ReportUpdate(bool waitOver) {
  const int sent = static_cast<int>(updateSent_.size());
  QString text = QStringLiteral("Update: %1 request(s) sent, %2 acknowledged").arg(sent).arg(acked_);
  if (waitOver) ackWaitOver_ = true;
  if (ackWaitOver_ && acked_ < sent) text += QStringLiteral(", %1 without answer").arg(sent - acked_);
  if (verified_ > 0) text += QStringLiteral(", %1 verified").arg(verified_);
  if (notVerified_ > 0) text += QStringLiteral(", %1 not verified").arg(notVerified_);
  emit statusMessage(text);
}

void CVantelView::OnAckTimeout() {
  if (!grid_) return;
  for (CAPinfo* record : updateSent_) {
    if (record->updated) continue;
    const int row = RowOfRecord(record);
    if (row < 0) continue;
    record->modified = 1;
    grid_->Model()->SetNote(row, NoAnswerNote());
    grid_->SetItemSelected(row, true);
    grid_->Model()->RowChanged(row);
  }
  ReportUpdate(true);
}

void CVantelView::StartVerification() {
  if (!socket_ || toVerify_.empty()) return;
  // The probe's replies merge into every answering device's record: keep
  // the values of edits that were not acknowledged, so that neither the
  // next Update nor the cells lose them.
  kept_.clear();
  for (CAPinfo& record : socket_->protocol().apList) {
    const bool sentUnanswered =
        !record.updated && std::find(updateSent_.begin(), updateSent_.end(), &record) != updateSent_.end();
    if (record.modified || sentUnanswered) kept_.emplace_back(&record, record);
  }
  std::vector<unsigned> interfaces;
  for (CAPinfo* record : toVerify_) {
    if (std::find(interfaces.begin(), interfaces.end(), record->interfaceIndex) == interfaces.end())
      interfaces.push_back(record->interfaceIndex);
  }
  verifying_.insert(verifying_.end(), toVerify_.begin(), toVerify_.end());
  toVerify_.clear();
  for (unsigned index : interfaces) socket_->protocol().SendProbeVia(index);
  verifyWait_.start(verifyWaitMs_);
}

void CVantelView::CheckVerificationReply(CAPinfo* record) {
  const auto verifying = std::find(verifying_.begin(), verifying_.end(), record);
  const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == record; });
  if (verifying == verifying_.end() && kept == kept_.end()) return;
  const int row = RowOfRecord(record);
  if (verifying != verifying_.end()) {
    verifying_.erase(verifying);
    const auto sentAt = std::find(updateSent_.begin(), updateSent_.end(), record);
    const CAPinfo& sent = sentValues_[static_cast<std::size_t>(sentAt - updateSent_.begin())];
    const std::vector<std::string> differing = provisioning::DifferingFields(sent, *record);
    QString note = VerifiedNote();
    if (differing.empty()) {
      ++verified_;
    } else {
      ++notVerified_;
      QStringList fields;
      for (const std::string& f : differing) fields << FromLatin1(f);
      note = NotVerifiedNote() + QStringLiteral(": ") + fields.join(QStringLiteral(", "));
      // The device did not take the settings: its row loses the updated image.
      if (IsAccessPointType(record->type)) grid_->SetItemImage(row, kAccessPointImage);
      if (IsClientType(record->type)) grid_->SetItemImage(row, kClientImage);
    }
    grid_->Model()->SetNote(row, note);
    // The operator sees what the device reports now.
    if (kept == kept_.end()) FillRowTexts(row, *record);
    grid_->Model()->RowChanged(row);
    ReportUpdate();
  }
  if (kept != kept_.end()) {
    // The reply's interface stays: answers go where the device is.
    CAPinfo values = kept->second;
    values.interfaceIndex = record->interfaceIndex;
    values.interfaceName = record->interfaceName;
    values.seen = record->seen;
    *record = values;
  }
  if (verifying_.empty() && toVerify_.empty()) {
    verifyWait_.stop();
    kept_.clear();
  }
}

void CVantelView::OnVerifyWaitOver() {
  if (!grid_) return;
  for (CAPinfo* record : verifying_) {
    ++notVerified_;
    const int row = RowOfRecord(record);
    grid_->Model()->SetNote(row, NotVerifiedNote() + QStringLiteral(": no answer to the verification probe"));
    grid_->Model()->RowChanged(row);
  }
  verifying_.clear();
  kept_.clear();
  ReportUpdate();
}

void CVantelView::ShowNewDevices() {
  if (!socket_) return;
  if (CAPinfo* merged = socket_->protocol().lastMerged(); merged && grid_) CheckVerificationReply(merged);
  if (!socket_->handlingBatch()) {
    if (CAPinfo* record = socket_->protocol().TakeRecordToShow(rowCount_)) InsertRow(*record);
    return;
  }
  // While a batch of datagrams is handled the rows wait, numbered in the
  // order their replies came, and go in together when it is done.
  const int row = rowCount_ + static_cast<int>(pending_.size());
  if (CAPinfo* record = socket_->protocol().TakeRecordToShow(row)) pending_.push_back(record);
}

void CVantelView::InsertPendingRows() {
  if (!grid_ || pending_.empty()) return;
  std::vector<CAPinfo*> rows;
  rows.swap(pending_);
  insertingBatch_ = true;
  grid_->setUpdatesEnabled(false);
  for (CAPinfo* record : rows) InsertRow(*record);
  grid_->setUpdatesEnabled(true);
  insertingBatch_ = false;
  EmitCounts();
}

void CVantelView::InsertRow(CAPinfo& record) {
  int image = kAccessPointImage;
  if (IsAccessPointType(record.type)) {
    ++apCount_;
  } else if (IsClientType(record.type)) {
    image = kClientImage;
    ++clientCount_;
  }
  ++rowCount_;
  // After a document was opened the grid may hold fewer rows than this cycle
  // has inserted; the new row then goes at the end.
  const int index = std::min(record.row, grid_->GetItemCount());
  grid_->InsertItem(index, image, &record);
  FillRowTexts(index, record);
  if (!insertingBatch_) EmitCounts();
}

void CVantelView::FillRowTexts(int row, const CAPinfo& record) {
  if (row < 0) return;
  grid_->SetItemText(row, kColMac, record.mac);
  grid_->SetItemText(row, kColIp, record.ip);
  grid_->SetItemText(row, kColMask, record.mask);
  grid_->SetItemText(row, kColGateway, record.gateway);
  grid_->SetItemText(row, kColDevName, record.devName);
  grid_->SetItemText(row, kColChannel, ChannelText(record.channel));
  grid_->SetItemText(row, kColSsid, record.ssid);
  grid_->FitColumnsToRow(row);
}

void CVantelView::MarkUpdated(int row) {
  if (!grid_) return;
  // The acknowledged record is the one inserted at `row` in this cycle; a
  // sort may have moved it, so find the grid row that shows it now.
  auto shows = [&](int g) {
    const CAPinfo* r = grid_->GetItemData(g);
    return r != nullptr && r->row == row && r->updated;
  };
  int target = -1;
  if (row >= 0 && row < grid_->GetItemCount() && shows(row)) {
    target = row;
  } else {
    for (int g = 0; g < grid_->GetItemCount() && target < 0; ++g) {
      if (shows(g)) target = g;
    }
  }
  if (target < 0) return;
  grid_->SetItemSelected(target, false);
  const CAPinfo* acked = grid_->GetItemData(target);
  if (std::find(updateSent_.begin(), updateSent_.end(), acked) != updateSent_.end()) {
    ++acked_;
    // Verified a while after the last acknowledgement.
    CAPinfo* record = grid_->GetItemData(target);
    if (std::find(toVerify_.begin(), toVerify_.end(), record) == toVerify_.end() &&
        std::find(verifying_.begin(), verifying_.end(), record) == verifying_.end())
      toVerify_.push_back(record);
    verifyTimer_.start(verifyDelayMs_);
    grid_->Model()->SetNote(target, QString());
    grid_->Model()->RowChanged(target);
    ReportUpdate();
  }
  const CAPinfo* record = grid_->GetItemData(target);
  if (IsAccessPointType(record->type)) {
    grid_->SetItemImage(target, kAccessPointImage + kUpdatedOffset);
  } else if (IsClientType(record->type)) {
    grid_->SetItemImage(target, kClientImage + kUpdatedOffset);
  }
}

int CVantelView::GridRowCount() const { return grid_ ? grid_->GetItemCount() : 0; }

bool CVantelView::IsRowSelected(int row) const { return grid_ && grid_->GetItemSelected(row); }

CAPinfo* CVantelView::RecordOfRow(int row) const { return grid_ ? grid_->GetItemData(row) : nullptr; }

void CVantelView::ShowMessage(const std::string& text) { ShowMessageBox(this, FromLatin1(text)); }

std::string CVantelView::KeyText() const { return config_.keyText; }

void CVantelView::EmitCounts() { emit countsChanged(apCount_, clientCount_); }

void CVantelView::SelectAll() {
  if (!grid_) return;
  grid_->setFocus();
  grid_->SelectAll();
}

QString CVantelView::PingToolPath() const {
  if (!pingTool_.isEmpty()) return pingTool_;
#ifdef Q_OS_WIN
  const QString name = QStringLiteral("Tolvex.exe");
#else
  const QString name = QStringLiteral("tolvex");
#endif
  // Beside Tervane's own executable, never from the working directory.
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void CVantelView::PingSelected() {
  if (!grid_) return;
  const QString tool = PingToolPath();
  bool failed = false;
  for (int row = grid_->GetNextSelectedItem(-1); row >= 0; row = grid_->GetNextSelectedItem(row)) {
    // An argument list, never a shell: the address text came from the network.
    if (!startProcess_(tool, {grid_->GetItemText(row, kColIp)})) failed = true;
  }
  if (failed) ShowMessageBox(this, QStringLiteral("The ping tool %1 could not be started.").arg(tool));
}

bool CVantelView::SaveDocument(const QString& path, QString* error) const {
  std::vector<DocumentRow> rows;
  const int count = grid_ ? grid_->GetItemCount() : 0;
  rows.reserve(static_cast<std::size_t>(count));
  for (int r = 0; r < count; ++r) {
    rows.push_back({ToLatin1(grid_->GetItemText(r, kColType)), ToLatin1(grid_->GetItemText(r, kColMac)),
                    ToLatin1(grid_->GetItemText(r, kColIp))});
  }
  const std::string bytes = WriteDocument(rows);
  return WriteWholeFile(path, bytes, error);
}

bool CVantelView::LoadDocument(const QString& path, QString* error) {
  const std::optional<QByteArray> read =
      ReadWholeFile(path, kMaxDocumentBytes, QStringLiteral("the file is too large to be a Tervane document"), error);
  if (!read) return false;
  const QByteArray& bytes = *read;
  std::string why;
  auto rows = ReadDocument(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), why);
  if (!rows) {
    if (error) *error = QString::fromStdString(why);
    return false;
  }
  if (!grid_) return true;
  grid_->setFocus();
  grid_->DeleteAllItems();
  // Shown as offline until a Refresh finds the devices.
  const QString offline = QStringLiteral("not on the network: read from %1").arg(QDir::toNativeSeparators(path));
  for (std::size_t i = 0; i < rows->RowCount(); ++i) {
    const int r = static_cast<int>(i);
    const DocumentRow row = rows->Row(i);
    grid_->InsertItem(r, FromLatin1(row[0]));
    grid_->SetItemText(r, kColMac, row[1]);
    grid_->SetItemText(r, kColIp, row[2]);
    grid_->Model()->SetNote(r, offline);
  }
  grid_->FitAllColumns();
  return true;
}

}  // namespace tervane
