#include "CVantelView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "ApplyPlan.h"
#include "BlowfishCipher.h"
#include "CConfig.h"
#include "CLiveInventory.h"
#include "DeviceColumns.h"
#include "Doctor.h"
#include "DocumentFile.h"
#include "Latin1.h"
#include "MessageBox.h"
#include "NetworkSettings.h"
#include "PasswordStore.h"
#include "WholeFile.h"
#include "gxListCtrl.h"

namespace tervane {

Q_LOGGING_CATEGORY(lcProtocol, "tervane.protocol")

CVantelView* theView = nullptr;

namespace {

// Images of the grid rows, by device type.
constexpr int kAccessPointImage = 0;
constexpr int kClientImage = 1;
constexpr int kUpdatedOffset = 2;

// A document larger than this is not one Tervane wrote.
constexpr qint64 kMaxDocumentBytes = 256LL * 1024 * 1024;

}  // namespace

struct CVantelView::FindingsMailbox {
  std::mutex mutex;
  CVantelView* view = nullptr;
};

CVantelView::CVantelView(CConfig& config, QWidget* parent)
    : QWidget(parent),
      config_(config),
      mailbox_(std::make_shared<FindingsMailbox>()),
      gatherFacts_([](const HostCheckOptions& options) { return GatherHostFacts(options); }),
      startProcess_([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
      }) {
  theView = this;
  mailbox_->view = this;
  noAnswer_.setSingleShot(true);
  noAnswer_.setInterval(kNoAnswerMs);
  connect(&noAnswer_, &QTimer::timeout, this, &CVantelView::ShowFindings);
  live_ = std::make_unique<CLiveInventory>(*this);
  connect(live_.get(), &CLiveInventory::statusMessage, this, &CVantelView::statusMessage);
}

CVantelView::~CVantelView() {
  {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->view = nullptr;
  }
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
  connect(grid_, &gxListCtrl::StatusText, this, &CVantelView::statusMessage);

  socket_ = std::make_unique<CAsyncSocketSch>(this);
  socket_->protocol().SetDebugLog([](const std::string& line) { qCDebug(lcProtocol, "%s", line.c_str()); });
  socket_->protocol().engine().SetListener([this](const PushExchange& e) { OnPushDecided(e); });
  connect(socket_.get(), &CAsyncSocketSch::batchHandled, this, &CVantelView::InsertPendingRows);
  const NetworkSettings network = NetworkSettings::Load();
  probed_ = network.interfaces;
  std::vector<std::string> names;
  for (const QString& n : probed_) names.push_back(n.toStdString());
  socket_->ChooseInterfaces(names);
  ApplyPasswords();  // before the sockets open: one a password
  if (!socket_->Open(network.sourcePort)) {
    ShowMessageBox(this, QStringLiteral("The device socket could not be opened: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(socket_->link().lastError()))));
  }
  Refresh();
}

void CVantelView::SetPasswordStore(PasswordStore* store) {
  if (passwords_) disconnect(passwords_, nullptr, this, nullptr);
  passwords_ = store;
  if (passwords_) connect(passwords_, &PasswordStore::changed, this, &CVantelView::ApplyPasswords);
  ApplyPasswords();
}

void CVantelView::ApplyPasswords() {
  if (!socket_ || !grid_) return;
  std::vector<std::string> keyTexts{config_.keyText};
  QStringList phrases{QStringLiteral("the Option dialog's password")};
  std::vector<std::string> keys{std::string(DeviceKey(config_.keyText))};
  if (passwords_) {
    for (const DevicePassword& p : passwords_->Passwords()) {
      // Passwords alike in their first 8 bytes make one key: probed once.
      const std::string key(DeviceKey(p.keyText));
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      keyTexts.push_back(p.keyText);
      phrases << QStringLiteral("the password \u201c%1\u201d").arg(QString::fromStdString(p.label));
    }
  }
  std::vector<std::string> before;
  for (unsigned slot = 0; slot < socket_->protocol().KeySlotCount(); ++slot)
    before.push_back(socket_->protocol().KeyTextOf(slot));
  const bool made = socket_->SetKeyTexts(keyTexts);
  grid_->Model()->SetKeyPhrases(phrases.size() > 1 ? phrases : QStringList());
  if (!made) {
    emit statusMessage(QStringLiteral("Not every password can be probed with: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(socket_->link().lastError()))));
  }
  // A password added: its devices answer a probe of their own, the grid stays.
  if (before != keyTexts && socket_->isOpen()) socket_->StartDiscovery();
}

void CVantelView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (grid_) grid_->FitToClient(event->size().width(), event->size().height());
}

void CVantelView::Refresh() {
  if (!grid_) return;
  grid_->setFocus();  // ends an open editor before its row goes away
  grid_->DeleteAllItems();
  socket_->protocol().ClearRoundFlags();
  pending_.clear();
  rowCount_ = 0;
  apCount_ = 0;
  clientCount_ = 0;
  EmitCounts();
  emit findingsChanged({}, {});
  live_->NewCycle();
  if (!socket_->isOpen()) {
    // Nothing can go out or come in: that is the whole story, no network question.
    emit findingsChanged(QStringLiteral("No probe went out: the device socket could not be opened (%1).")
                             .arg(QString::fromLocal8Bit(std::strerror(socket_->link().lastError()))),
                         QString());
    return;
  }
  socket_->StartDiscovery();
  const std::vector<std::string>& missing = socket_->link().sender().missing();
  if (!missing.empty()) {
    QStringList names;
    for (const std::string& name : missing) names << QString::fromStdString(name);
    // The operator chose these interfaces: the others are not probed in their place.
    const bool none = socket_->link().sender().interfaces().empty();
    emit findingsChanged(
        QStringLiteral("%1: %2 chosen in View \u203a Interfaces %3 not there. Choose again in View \u203a Interfaces.")
            .arg(none ? QStringLiteral("No probe went out") : QStringLiteral("Not every interface was probed"),
                 names.join(QStringLiteral(", ")), names.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")),
        QString());
    if (none) return;
  }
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

bool CVantelView::DeviceAnswered() const {
  return rowCount_ > 0 || !pending_.empty() || (socket_ && socket_->protocol().seenThisCycle() > 0);
}

void CVantelView::ShowFindings() {
  if (!socket_ || DeviceAnswered()) return;
  HostCheckOptions options;
  options.sourcePort = NetworkSettings::Load().sourcePort;
  for (const QString& name : probed_) options.interfaces.push_back(name.toStdString());
  // The port our own socket holds is not busy: it is ours.
  options.sourcePortHeldByCaller =
      options.sourcePort != 0 && socket_->isOpen() && socket_->socket().LocalPort() == options.sourcePort;
  const std::uint64_t run = ++findingsRun_;
  std::thread([mailbox = mailbox_, gather = gatherFacts_, options, run] {
    HostFacts facts = gather(options);
    std::lock_guard<std::mutex> lock(mailbox->mutex);
    if (mailbox->view == nullptr) return;
    // Queued to the view: it runs on the window's thread, and not at all if
    // the view is gone by then.
    CVantelView* view = mailbox->view;
    QMetaObject::invokeMethod(
        view, [view, run, facts = std::move(facts)] { view->FindingsGathered(run, facts); }, Qt::QueuedConnection);
  }).detach();
}

void CVantelView::FindingsGathered(std::uint64_t run, const HostFacts& facts) {
  // A newer run, a Refresh waiting for its answers, or a device that answered
  // meanwhile: these findings explain nothing now.
  if (run != findingsRun_ || noAnswer_.isActive() || DeviceAnswered()) return;
  QStringList lines;
  QString first;
  for (const Finding& f : Diagnose(facts)) {
    lines << FromLatin1(f.Line());
    if (first.isEmpty() && (f.verdict == Verdict::Problem || f.verdict == Verdict::Unknown))
      first = FromLatin1(f.check + ": " + f.detail);
  }
  const QString summary = QStringLiteral("No device answered. %1")
                              .arg(first.isEmpty() ? QStringLiteral("The network checks found nothing wrong.") : first);
  emit findingsChanged(summary, lines.join(QLatin1Char('\n')));
}

void CVantelView::SetAckTimeout(int ms) {
  if (!socket_) return;
  PushTiming timing = socket_->protocol().engine().timing();
  timing.ackWait = Milliseconds(ms);
  socket_->protocol().engine().SetTiming(timing);
}

void CVantelView::SetVerifyTiming(int delayMs, int waitMs) {
  if (!socket_) return;
  PushTiming timing = socket_->protocol().engine().timing();
  timing.verifyDelay = Milliseconds(delayMs);
  timing.verifyWait = Milliseconds(waitMs);
  timing.verifyRepeat = std::min(timing.verifyRepeat, Milliseconds(waitMs));
  socket_->protocol().engine().SetTiming(timing);
}

void CVantelView::UpdateSelected() {
  if (!socket_ || !grid_) return;
  // An open editor commits before anything is sent, never into a row after
  // it was sent.
  grid_->setFocus();
  std::vector<CAPinfo*> selected;
  for (int row = grid_->GetNextSelectedItem(-1); row >= 0; row = grid_->GetNextSelectedItem(row))
    selected.push_back(grid_->GetItemData(row));
  // With nothing to send the protocol says "No AP updated"; the status bar
  // says why, while the message shows.
  if (std::none_of(selected.begin(), selected.end(), [](const CAPinfo* r) { return r != nullptr && r->modified; }))
    ExplainNothingToSend();
  const DeviceProtocol::UpdateResult result = socket_->UpdateSelected(selected);
  if (result.sent.empty()) return;
  for (CAPinfo* record : result.sent) {
    const int row = grid_->Model()->RowOfRecord(record);
    grid_->Model()->SetNote(row, QString());
    SetRowImage(row, *record, false);
    grid_->Model()->RowChanged(row);
  }
  ReportUpdate();
}

QString CVantelView::UnselectedEditsText(int rows) {
  return (rows == 1 ? QStringLiteral("1 edited row is not selected")
                    : QStringLiteral("%1 edited rows are not selected").arg(rows)) +
         QStringLiteral(": Update sends the selected rows only.");
}

void CVantelView::ExplainNothingToSend() {
  int unselected = 0;
  bool ssidTyped = false;
  for (int row = 0; row < grid_->GetItemCount(); ++row) {
    const CAPinfo* record = grid_->GetItemData(row);
    if (record == nullptr) continue;
    const bool selected = grid_->GetItemSelected(row);
    if (record->modified && !selected) ++unselected;
    if (selected && gxGridModel::SsidTyped(*record)) ssidTyped = true;
  }
  if (unselected > 0) {
    emit statusMessage(UnselectedEditsText(unselected));
  } else if (ssidTyped) {
    emit statusMessage(gxGridModel::SsidNotSent());
  }
}

void CVantelView::SetRowImage(int row, const CAPinfo& record, bool updated) {
  if (row < 0) return;
  const int offset = updated ? kUpdatedOffset : 0;
  if (IsAccessPointType(record.type)) grid_->SetItemImage(row, kAccessPointImage + offset);
  if (IsClientType(record.type)) grid_->SetItemImage(row, kClientImage + offset);
}

void CVantelView::ReportUpdate() {
  int sent = 0, acknowledged = 0, silent = 0, verified = 0, notVerified = 0;
  for (const PushExchange* e : socket_->protocol().engine().Run()) {
    ++sent;
    switch (e->outcome) {
      case PushOutcome::Pending:
        break;
      case PushOutcome::NoChallenge:
      case PushOutcome::NoAnswer:
        ++silent;
        break;
      case PushOutcome::Acknowledged:
        ++acknowledged;
        break;
      case PushOutcome::Verified:
        ++acknowledged;
        ++verified;
        break;
      case PushOutcome::NotVerified:
        ++acknowledged;
        ++notVerified;
        break;
    }
  }
  QString text = QStringLiteral("Update: %1 request(s) sent, %2 acknowledged").arg(sent).arg(acknowledged);
  if (silent > 0) text += QStringLiteral(", %1 without answer").arg(silent);
  if (verified > 0) text += QStringLiteral(", %1 verified").arg(verified);
  if (notVerified > 0) text += QStringLiteral(", %1 not verified").arg(notVerified);
  emit updateResult(text);
}

void CVantelView::OnPushDecided(const PushExchange& e) {
  if (!grid_) return;
  live_->PushDecided(e);
  // Replaced by a newer push to the device: the row is that one's now.
  if (e.replaced) return;
  CAPinfo* record = socket_->protocol().apList.FindByMac(e.mac);
  // The edit waits for the next Update, whether or not its row is listed
  // now (a Refresh may have emptied the grid while the push waited).
  if (record != nullptr && (e.outcome == PushOutcome::NoChallenge || e.outcome == PushOutcome::NoAnswer))
    record->modified = 1;
  const int row = grid_->Model()->RowOfRecord(record);
  if (record != nullptr && row >= 0) {
    gxGridModel& model = *grid_->Model();
    switch (e.outcome) {
      case PushOutcome::Pending:
        break;
      case PushOutcome::NoChallenge:
      case PushOutcome::NoAnswer:
        // The row stays selected and edited.
        model.SetNote(row, NoAnswerNote());
        grid_->SetItemSelected(row, true);
        break;
      case PushOutcome::Acknowledged:
        // A late acknowledgement too: the device has the values sent; an
        // edit made since stays pending.
        // (A typed SSID is not among the values sent.)
        if (SettingsText(*record) == SettingsText(e.sent)) record->modified = 0;
        model.SetNote(row, QString());
        break;
      case PushOutcome::Verified:
        model.SetNote(row, VerifiedNote());
        break;
      case PushOutcome::NotVerified:
        // The device did not take the settings: its row loses the updated
        // image, and its cells show what it reports now.
        model.SetNote(row, FromLatin1(OutcomeText(e)));
        SetRowImage(row, *record, false);
        break;
    }
    model.RowChanged(row);
  }
  ReportUpdate();
}

void CVantelView::ShowNewDevices() {
  if (!socket_) return;
  if (const CAPinfo* heard = socket_->protocol().lastMerged()) live_->Heard(*heard);
  if (CAPinfo* merged = socket_->protocol().lastMerged(); merged && grid_ && merged->shown) {
    // A device already listed answered again: its row shows the record.
    grid_->Model()->RowChanged(grid_->Model()->RowOfRecord(merged));
  }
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
  InsertRows(rows);
  grid_->setUpdatesEnabled(true);
  insertingBatch_ = false;
  EmitCounts();
}

void CVantelView::InsertRow(CAPinfo& record) { InsertRows({&record}); }

void CVantelView::InsertRows(const std::vector<CAPinfo*>& records) {
  if (records.empty()) return;
  // One insertion for the batch: the grid's filter and header pay per
  // insertion, not per row.
  std::vector<gxGridModel::DeviceRow> block;
  block.reserve(records.size());
  for (CAPinfo* record : records) {
    int image = kAccessPointImage;
    if (IsAccessPointType(record->type)) {
      ++apCount_;
    } else if (IsClientType(record->type)) {
      image = kClientImage;
      ++clientCount_;
    }
    ++rowCount_;
    if (const int row = live_->AttachOfflineRow(*record, image); row >= 0) {
      grid_->FitColumnsToRow(row);
      continue;
    }
    block.push_back({image, record});
  }
  if (!block.empty()) {
    // After a document was opened the grid may hold fewer rows than this
    // cycle has inserted; the new rows then go at the end. So they do while
    // rows of known devices not on the network are listed: those keep their places.
    const int count = grid_->GetItemCount();
    const int index = live_->HasOfflineRows() ? count : std::min(block.front().record->row, count);
    const int at = grid_->Model()->InsertRows(index, block);
    for (int row = at; row < at + static_cast<int>(block.size()); ++row) grid_->FitColumnsToRow(row);
  }
  if (!insertingBatch_) EmitCounts();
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
  SetRowImage(target, *grid_->GetItemData(target), true);
}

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
