#include "CLiveInventory.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "CAPinfo.h"
#include "CVantelView.h"
#include "DeviceColumns.h"
#include "DeviceSettings.h"
#include "Latin1.h"
#include "MacText.h"
#include "MessageKind.h"
#include "UserSettings.h"
#include "gxListCtrl.h"

namespace tervane {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A whole number from `min` to `max` kept under `key`, else `fallback`.
int SettingNumber(const char* key, int min, int max, int fallback) {
  const QString text = UserSettings().value(QLatin1String(key)).toString().trimmed();
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  return ok && value >= min && value <= max ? static_cast<int>(value) : fallback;
}

// The columns (bits) of the settings fields named.
std::uint32_t ColumnsOf(const std::vector<std::string>& fields) {
  std::uint32_t columns = 0;
  for (const std::string& f : fields) {
    const int column = ColumnOfField(f);
    if (column >= 0) columns |= 1U << column;
  }
  return columns;
}

QString Quoted(const std::string& deviceText) {
  return deviceText.empty() ? QStringLiteral("(none)") : FromLatin1(deviceText);
}

int ImageOfType(const std::string& type) {
  return !type.empty() && IsClientType(static_cast<unsigned char>(type[0])) ? 1 : 0;
}

}  // namespace

CLiveInventory::CLiveInventory(CVantelView& view) : view_(view), lateAckGraceMs_(kLateAckGraceMs) {
  round_.started = inventory::Clock::now();
  watchTimer_.setTimerType(Qt::CoarseTimer);
  connect(&watchTimer_, &QTimer::timeout, this, &CLiveInventory::NextWatchRound);
  heldTimer_.setSingleShot(true);
  connect(&heldTimer_, &QTimer::timeout, this, [this] { RecordHeldPushes(false); });
  showKnown_ = UserSettings().value(QLatin1String(kKnownDevicesKey), false).toBool();
}

CLiveInventory::~CLiveInventory() {
  // Every push that went out is in the inventory, decided or not.
  RecordHeldPushes(true);
  if (CAsyncSocketSch* socket = view_.socket()) {
    for (const PushExchange* e : socket->protocol().engine().Run()) {
      if (!recorded_.contains(e->id)) RecordPush(*e);
    }
  }
  if (!round_.heard.empty()) EndRound(RoundEnd::Cut);
}

InventoryThread& CLiveInventory::store() {
  if (!store_) {
    store_ = std::make_unique<InventoryThread>();
    connect(store_.get(), &InventoryThread::notice, this, [this](const QString& text) {
      // The store's notices begin in lower case, for a program's name in front.
      QString line = text;
      if (!line.isEmpty()) line[0] = line[0].toUpper();
      emit statusMessage(line + QLatin1Char('.'));
    });
  }
  return *store_;
}

void CLiveInventory::Attach() {
  if (attached_ || view_.socket() == nullptr || view_.grid() == nullptr) return;
  attached_ = true;
  store();  // opened as the window opens: a damaged file is told at once
  connect(view_.socket(), &CAsyncSocketSch::roundClosed, this, [this] { EndRound(RoundEnd::Closed); });
  connect(view_.socket(), &CAsyncSocketSch::batchHandled, this, &CLiveInventory::TellRefused);
  connect(view_.grid()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) { LookedAt(selected); });
  // Emptied (a Refresh, a document opened): no known device's row is left.
  connect(view_.grid()->Model(), &QAbstractItemModel::modelReset, this, [this] { knownRows_ = 0; });
}

// --- Rounds ----------------------------------------------------------------------

void CLiveInventory::Heard(const CAPinfo& record) {
  // What the device reports, whatever edit waits in the record. Only a copy
  // here: a burst of thousands of replies costs the window no more, what the
  // store keeps of them is made on its own thread.
  // A reply heard after a round closed (a push's verification) begins a
  // collection of its own, recorded with its own time, not the old round's.
  if (round_.heard.empty()) round_.started = inventory::Clock::now();
  CAPinfo& heard = round_.heard[MacKey(record.mac)];
  heard = record;
  if (!(heard.Values() == heard.reported)) heard.SetValues(heard.reported);
  // A device that answers is back at once, whatever a watch will say of it.
  if (record.shown && view_.grid() != nullptr) {
    gxGridModel& model = *view_.grid()->Model();
    const int row = model.RowOfRecord(&record);
    if (row >= 0 && model.IsMissing(row)) model.MarkMissing(row, false);
  }
}

void CLiveInventory::NewCycle() {
  Attach();
  EndRound(RoundEnd::Cut);
  refusedTold_ = 0;
  knownRows_ = 0;  // the grid was emptied
  // A watch round begins with the Refresh's probe and gets its whole interval.
  if (watching_) watchTimer_.start();
  if (showKnown_) {
    const std::uint64_t load = ++knownLoad_;
    store().LoadDevices([this, load](std::vector<inventory::KnownDevice> devices) {
      if (load == knownLoad_ && showKnown_) ShowKnownDevices(std::move(devices));
    });
  }
}

void CLiveInventory::EndRound(RoundEnd how) {
  HeardRecords heard;
  heard.swap(round_.heard);
  const inventory::Time when = round_.started;
  round_.started = inventory::Clock::now();
  if (how == RoundEnd::Watched && events_) {
    // Judged and written on the inventory's thread: ten thousand devices
    // cost the window only the handing over.
    store().RecordWatchRound(when, std::move(heard), events_,
                             [this](std::vector<inventory::WatchEvent> events) { MarkWatchEvents(events); });
  } else if (!heard.empty()) {
    // A round cut short by a Refresh or a stop is not judged: it would call
    // every device it did not reach silent.
    std::function<void(const inventory::RoundResult&)> done;
    if (how == RoundEnd::Closed) {
      done = [this, when, count = heard.size()](const inventory::RoundResult& r) { MarkRoundResult(r, when, count); };
    }
    store().RecordRound(when, std::move(heard), std::move(done));
  }
  emit roundEnded();
}

int CLiveInventory::RowOfMac(const std::string& mac) const {
  if (view_.socket() == nullptr || view_.grid() == nullptr) return -1;
  const CAPinfo* record = view_.socket()->protocol().apList.FindByMac(mac);
  if (record == nullptr || !record->shown) return -1;
  return view_.grid()->Model()->RowOfRecord(record);
}

void CLiveInventory::MarkWatchEvents(const std::vector<inventory::WatchEvent>& events) {
  if (view_.grid() == nullptr) return;
  gxGridModel& model = *view_.grid()->Model();
  for (const inventory::WatchEvent& e : events) {
    const int row = RowOfMac(e.mac);
    if (row < 0) continue;
    const QString at = LastSeenText(e.time, false);
    switch (e.kind) {
      case inventory::WatchEvent::Kind::Appeared:
        model.MarkNew(row, QStringLiteral("appeared at %1").arg(at));
        model.MarkMissing(row, false);
        break;
      case inventory::WatchEvent::Kind::Changed: {
        std::vector<std::string> fields;
        QStringList what;
        for (const auto& [field, value] : e.fields) {
          fields.push_back(field);
          const auto old = e.old.find(field);
          what << QStringLiteral("%1 %2 \u2192 %3")
                      .arg(FromLatin1(field), Quoted(old == e.old.end() ? std::string() : old->second), Quoted(value));
        }
        model.MarkChanged(row, ColumnsOf(fields),
                          QStringLiteral("changed at %1: %2").arg(at, what.join(QStringLiteral(", "))));
        break;
      }
      case inventory::WatchEvent::Kind::Missing:
        model.MarkMissing(row, true, QStringLiteral("last seen %1").arg(LastSeenText(e.lastSeen, false)));
        break;
      case inventory::WatchEvent::Kind::Returned:
        model.MarkMissing(row, false);
        break;
    }
  }
}

void CLiveInventory::MarkRoundResult(const inventory::RoundResult& result, inventory::Time when, std::size_t heard) {
  if (view_.grid() == nullptr) return;
  gxGridModel& model = *view_.grid()->Model();
  const QString at = LastSeenText(when, false);
  // New beside devices the inventory knew; a round of nothing but newcomers
  // (the first run, a site never visited) would mark every row, and so none.
  const bool someKnown = result.newDevices.size() < heard;
  for (const std::string& mac : someKnown ? result.newDevices : std::vector<std::string>{}) {
    const int row = RowOfMac(mac);
    if (row >= 0) model.MarkNew(row, QStringLiteral("new: first heard at %1").arg(at));
  }
  for (const inventory::SettingsChange& change : result.changes) {
    const int row = RowOfMac(change.mac);
    if (row < 0) continue;
    std::vector<std::string> fields;
    QStringList what;
    for (const inventory::FieldChange& f : change.fields) {
      fields.push_back(f.field);
      what << QStringLiteral("%1 %2 \u2192 %3").arg(FromLatin1(f.field), Quoted(f.before), Quoted(f.after));
    }
    model.MarkChanged(row, ColumnsOf(fields),
                      QStringLiteral("changed since last heard (%1): %2").arg(at, what.join(QStringLiteral(", "))));
  }
}

void CLiveInventory::LookedAt(const QItemSelection& selected) {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr) return;
  // The rows selected now; a row the filter hides was not seen.
  for (const QItemSelectionRange& range : selected) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (!grid->isRowHidden(row)) grid->Model()->ClearLookedAt(row);
    }
  }
}

// --- Watch ---------------------------------------------------------------------

int CLiveInventory::IntervalSeconds() { return SettingNumber(kIntervalKey, 1, 86400, kDefaultIntervalSeconds); }

int CLiveInventory::MissingAfterRounds() { return SettingNumber(kMissingAfterKey, 1, 1000, kDefaultMissingAfter); }

void CLiveInventory::SetWatching(bool on) {
  if (on == watching_ || view_.socket() == nullptr || view_.grid() == nullptr) return;
  Attach();
  watching_ = on;
  if (!on) {
    watchTimer_.stop();
    EndRound(RoundEnd::Cut);
    events_.reset();
    // The last probe's round closes as any other.
    view_.socket()->HoldRoundOpen(false);
    emit watchingChanged(false);
    return;
  }
  events_ = std::make_shared<inventory::WatchEvents>(MissingAfterRounds());
  // What the grid lists is no news: only what changes from now on is told.
  // A row marked missing is not taken as heard.
  std::vector<inventory::HeardDevice> listed;
  gxListCtrl& grid = *view_.grid();
  for (int row = 0; row < grid.GetItemCount(); ++row) {
    const CAPinfo* record = grid.GetItemData(row);
    if (record == nullptr || grid.Model()->Marks(row).missing) continue;
    CAPinfo reported(*record);
    reported.SetValues(record->reported);
    listed.push_back(inventory::HeardOf(reported));
  }
  events_->Round(inventory::Clock::now(), listed);
  view_.socket()->HoldRoundOpen(true);
  EndRound(RoundEnd::Cut);
  view_.socket()->StartDiscovery();
  watchTimer_.start(IntervalSeconds() * 1000);
  const QString stored = UserSettings().value(QLatin1String(kIntervalKey)).toString();
  if (!stored.isEmpty() && stored.trimmed() != QString::number(IntervalSeconds())) {
    emit statusMessage(QStringLiteral("The stored watch interval \"%1\" (%2) is not a number of seconds from 1 to "
                                      "86400: Watch probes every %3 seconds.")
                           .arg(stored, QLatin1String(kIntervalKey))
                           .arg(IntervalSeconds()));
  }
  emit watchingChanged(true);
}

void CLiveInventory::NextWatchRound() {
  if (!watching_ || view_.socket() == nullptr) return;
  EndRound(RoundEnd::Watched);
  view_.socket()->StartDiscovery();
}

// --- Known Devices -----------------------------------------------------------------

QString CLiveInventory::LastSeenText(inventory::Time when, bool withDate) {
  const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
  return t.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss"));
}

void CLiveInventory::SetShowKnown(bool on) {
  if (on == showKnown_) return;
  showKnown_ = on;
  UserSettings().setValue(QLatin1String(kKnownDevicesKey), on);
  if (!on) {
    ++knownLoad_;  // a load still under way is dropped
    RemoveKnownRows();
    return;
  }
  const std::uint64_t load = ++knownLoad_;
  store().LoadDevices([this, load](std::vector<inventory::KnownDevice> devices) {
    if (load == knownLoad_ && showKnown_) ShowKnownDevices(std::move(devices));
  });
}

void CLiveInventory::ShowKnownDevices(std::vector<inventory::KnownDevice> devices) {
  gxListCtrl* grid = view_.grid();
  if (grid == nullptr || view_.socket() == nullptr) return;
  gxGridModel& model = *grid->Model();
  APList& list = view_.socket()->protocol().apList;
  // Those with a row already are listed: a device's, or one without a record
  // (an offline row, or a row read from an opened document).
  std::unordered_set<std::string> withoutRecord;
  for (int row = 0; row < model.rowCount(); ++row) {
    if (model.Record(row) == nullptr) withoutRecord.insert(MacKey(ToLatin1(model.Text(row, kColMac))));
  }
  std::erase_if(devices, [&](const inventory::KnownDevice& d) {
    const CAPinfo* record = list.FindByMac(d.mac);
    return (record != nullptr && record->shown) || withoutRecord.contains(MacKey(d.mac));
  });
  // The grid holds kMaxDevices rows at most: the most recently seen first.
  const std::size_t room = kMaxDevices > static_cast<std::size_t>(model.rowCount())
                               ? kMaxDevices - static_cast<std::size_t>(model.rowCount())
                               : 0;
  const std::size_t known = devices.size();
  if (devices.size() > room) {
    std::partial_sort(devices.begin(), devices.begin() + static_cast<std::ptrdiff_t>(room), devices.end(),
                      [](const auto& a, const auto& b) { return a.lastSeen > b.lastSeen; });
    devices.resize(room);
    emit statusMessage(QStringLiteral("Known Devices: the %1 most recently seen of %2 devices not on the network are "
                                      "listed (the grid holds %3 rows at most).")
                           .arg(QLocale().toString(static_cast<qulonglong>(room)),
                                QLocale().toString(static_cast<qulonglong>(known)),
                                QLocale().toString(static_cast<qulonglong>(kMaxDevices))));
  }
  if (devices.empty()) {
    emit knownDevicesShown(0);
    return;
  }
  std::vector<gxGridModel::OfflineRow> rows;
  rows.reserve(devices.size());
  const int columns = model.columnCount();
  // Many devices were last seen in the same second (one round): one note each second.
  inventory::Time noteTime{};
  QString note;
  for (const inventory::KnownDevice& d : devices) {
    gxGridModel::OfflineRow& row = rows.emplace_back();
    row.texts.resize(static_cast<std::size_t>(columns));
    auto set = [&](int column, const char* field) {
      if (column >= columns) return;
      const auto at = d.settings.find(field);
      if (at != d.settings.end()) row.texts[static_cast<std::size_t>(column)] = FromLatin1(at->second);
    };
    if (kColMac < columns) row.texts[kColMac] = FromLatin1(d.mac);
    set(kColIp, "ip");
    set(kColMask, "mask");
    set(kColGateway, "gateway");
    set(kColDevName, "name");
    set(kColSsid, "ssid");
    set(kColChannel, "channel");
    const auto type = d.settings.find("type");
    row.image = ImageOfType(type == d.settings.end() ? std::string() : type->second);
    const auto second = std::chrono::floor<std::chrono::seconds>(d.lastSeen);
    if (note.isEmpty() || second != noteTime) {
      noteTime = second;
      note = QStringLiteral("not on the network: last seen %1").arg(LastSeenText(d.lastSeen, true));
    }
    row.note = note;
  }
  const int first = model.AppendOfflineRows(std::move(rows));
  knownRows_ += model.rowCount() - first;
  // The first screenful is enough to widen the columns by.
  for (int r = first; r < std::min(model.rowCount(), first + 100); ++r) grid->FitColumnsToRow(r);
  emit knownDevicesShown(model.rowCount() - first);
}

void CLiveInventory::RemoveKnownRows() {
  if (view_.grid() == nullptr) return;
  view_.grid()->Model()->RemoveOfflineRows();
  knownRows_ = 0;
}

int CLiveInventory::AttachOfflineRow(CAPinfo& record, int image) {
  if (knownRows_ == 0 || view_.grid() == nullptr) return -1;
  gxGridModel& model = *view_.grid()->Model();
  const int row = model.OfflineRowOf(MacKey(record.mac));
  if (row < 0 || !model.AttachRecord(row, image, &record)) return -1;
  --knownRows_;
  return row;
}

// --- Pushes ----------------------------------------------------------------------

void CLiveInventory::PushDecided(const PushExchange& e) {
  if (recorded_.contains(e.id) || view_.socket() == nullptr) return;
  // A newer push took its place: nothing more will come of this one.
  if (e.replaced) {
    RecordPush(e);
    return;
  }
  const bool verify = view_.socket()->protocol().engine().timing().verify;
  switch (e.outcome) {
    case PushOutcome::Verified:
    case PushOutcome::NotVerified:
    case PushOutcome::NoChallenge:
      RecordPush(e);
      return;
    case PushOutcome::Acknowledged:
      if (!verify) {
        RecordPush(e);
        return;
      }
      held_[e.id] = {e, false, {}};
      return;
    case PushOutcome::NoAnswer:
      held_[e.id] = {e, true, SteadyClock::now() + std::chrono::milliseconds(lateAckGraceMs_)};
      if (!heldTimer_.isActive()) heldTimer_.start(lateAckGraceMs_);
      return;
    case PushOutcome::Pending:
      held_[e.id] = {e, false, {}};
      return;
  }
}

void CLiveInventory::RecordPush(const PushExchange& e) {
  held_.erase(e.id);
  recorded_[e.id] = true;
  const auto now = view_.socket() ? view_.socket()->protocol().engine().Now() : SteadyClock::now();
  store().RecordPush(inventory::PushEntryOf(e, "tervane", now));
}

void CLiveInventory::RecordHeldPushes(bool all) {
  const auto now = SteadyClock::now();
  std::vector<PushExchange> due;
  std::optional<SteadyClock::time_point> next;
  for (const auto& [id, h] : held_) {
    if (all || (h.waitingForLateAck && now >= h.until)) {
      due.push_back(h.exchange);
    } else if (h.waitingForLateAck && (!next || h.until < *next)) {
      next = h.until;
    }
  }
  for (const PushExchange& e : due) RecordPush(e);
  if (next) {
    heldTimer_.start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count() + 1));
  }
}

void CLiveInventory::TellRefused() {
  if (view_.socket() == nullptr) return;
  const std::size_t refused = view_.socket()->protocol().refusedThisCycle();
  if (refused <= refusedTold_) return;
  refusedTold_ = refused;
  emit statusMessage(QStringLiteral("The grid holds at most %1 devices: %2 more answered and are not listed.")
                         .arg(QLocale().toString(static_cast<qulonglong>(kMaxDevices)),
                              QLocale().toString(static_cast<qulonglong>(refused))));
}

}  // namespace tervane
