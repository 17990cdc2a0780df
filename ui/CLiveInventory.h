#pragma once
// What the AP list view remembers and watches: every discovery round and
// every push goes into the inventory (on a thread of its own); View > Watch
// probes again and again without clearing the grid and marks what appeared,
// changed or fell silent; View > Known Devices lists the inventory's devices
// that did not answer as rows not on the network, until they answer.
//
// A round is what the segment answered from one probe to the round's close
// (a Refresh), or to the next probe (a watch). Each is recorded in one
// transaction; a watch round's events come from WatchEvents, a Refresh
// round's marks from what the inventory says was new or changed (new only
// beside devices it knew: on the first run every device would be new).
//
// A push is recorded once, at its final outcome: verified or not verified
// (acknowledged when verification is off), no challenge, or no answer. A
// late acknowledgement may still turn "no answer" round, so that one is
// recorded after kLateAckGraceMs unless the exchange moved on; whatever is
// not yet recorded when the window closes is recorded as it stands then.

#include <QItemSelection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "InventoryThread.h"
#include "PushEngine.h"
#include "WatchEvents.h"

namespace tervane {

// How long a "no answer" waits for a late acknowledgement before it is recorded.
inline constexpr int kLateAckGraceMs = 30000;

class CAPinfo;
class CVantelView;

class CLiveInventory : public QObject {
  Q_OBJECT

 public:
  // Lives as long as the view's socket at most: it records the pushes not
  // yet recorded as it goes, and the store finishes its writes.
  explicit CLiveInventory(CVantelView& view);
  ~CLiveInventory() override;

  // The user's inventory, opened on first use. Tests point it elsewhere
  // with XDG_DATA_HOME, as every program of the house does.
  InventoryThread& store();

  // --- What the view tells ---------------------------------------------------
  // A reply was merged into `record` (what the device reports is taken, not
  // an edit waiting in the record).
  void Heard(const CAPinfo& record);
  // A Refresh emptied the grid and starts a new discovery cycle.
  void NewCycle();
  // The push engine decided an exchange.
  void PushDecided(const PushExchange& exchange);
  // The row of the device's offline row (Known Devices), which now shows
  // `record`; -1 when it has none.
  int AttachOfflineRow(CAPinfo& record, int image);
  bool HasOfflineRows() const { return knownRows_ > 0; }

  // How long a "no answer" waits for a late acknowledgement (kLateAckGraceMs).
  void SetLateAckGrace(int ms) { lateAckGraceMs_ = ms; }

  // --- View > Watch ----------------------------------------------------------
  static constexpr const char* kIntervalKey = "watch/intervalSeconds";
  static constexpr const char* kMissingAfterKey = "watch/missingAfterRounds";
  static constexpr int kDefaultIntervalSeconds = 10;
  static constexpr int kDefaultMissingAfter = 2;
  void SetWatching(bool on);
  bool watching() const { return watching_; }
  // The interval of the watch running (or about to), in seconds.
  int watchSeconds() const { return watchTimer_.interval() / 1000; }
  // The interval and the silent rounds before a device is missing, from the
  // user's settings (a value that is no whole number in range: the default).
  static int IntervalSeconds();
  static int MissingAfterRounds();
  // Ends the watch round now and probes again (the timer does it every interval).
  void NextWatchRound();

  // --- View > Known Devices --------------------------------------------------
  static constexpr const char* kKnownDevicesKey = "view/knownDevices";
  void SetShowKnown(bool on);
  bool showingKnown() const { return showKnown_; }

  // A "not on the network" note with the time, as the rows and tips say it.
  static QString LastSeenText(inventory::Time when, bool withDate);

 signals:
  // A line for the status bar's message pane.
  void statusMessage(const QString& text);
  // A round was handed to the inventory (and, in a watch, judged).
  void roundEnded();
  // View > Watch began or ended.
  void watchingChanged(bool on);
  // The known devices' rows are in the grid.
  void knownDevicesShown(int rows);

 private:
  struct Round {
    inventory::Time started{};
    // Each device's record as its last reply of the round left it, with what
    // the device reported in place of an edit waiting in it.
    HeardRecords heard;
  };
  enum class RoundEnd { Closed, Watched, Cut };
  void Attach();
  // Hands the round to the inventory and, by how it ended, marks the rows.
  void EndRound(RoundEnd how);
  void StartRound();
  void MarkWatchEvents(const std::vector<inventory::WatchEvent>& events);
  // `heard`: the devices the round heard.
  void MarkRoundResult(const inventory::RoundResult& result, inventory::Time when, std::size_t heard);
  int RowOfMac(const std::string& mac) const;
  void LookedAt(const QItemSelection& selected);
  void ShowKnownDevices(std::vector<inventory::KnownDevice> devices);
  void RemoveKnownRows();
  void RecordPush(const PushExchange& exchange);
  void RecordHeldPushes(bool all);
  void TellRefused();

  CVantelView& view_;
  std::unique_ptr<InventoryThread> store_;
  bool attached_ = false;
  Round round_;
  // Watch.
  bool watching_ = false;
  QTimer watchTimer_;
  // Judged on the inventory's thread, round after round, in their order.
  std::shared_ptr<inventory::WatchEvents> events_;
  // Known Devices.
  bool showKnown_ = false;
  int knownRows_ = 0;
  std::uint64_t knownLoad_ = 0;  // the newest load asked for; older answers are dropped
  // Pushes: decided but not recorded yet (a "no answer" waiting out a late
  // acknowledgement, or one being verified), and those recorded.
  struct Held {
    PushExchange exchange;
    bool waitingForLateAck = false;
    std::chrono::steady_clock::time_point until{};
  };
  std::map<std::uint64_t, Held> held_;
  std::map<std::uint64_t, bool> recorded_;
  QTimer heldTimer_;
  int lateAckGraceMs_;
  std::size_t refusedTold_ = 0;
};

}  // namespace tervane
