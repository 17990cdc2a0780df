#pragma once
// The inventory on a thread of its own, for the window: a round of ten
// thousand devices is written while the grid goes on answering the operator.
// The Inventory object is made, used and destroyed on that thread (its
// database connection is the thread's); the window hands it work in order and
// gets the results back on its own thread, through the callbacks given.
// Closing finishes every write asked for first: nothing recorded is lost.

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CAPinfo.h"
#include "Inventory.h"
#include "WatchEvents.h"

namespace tervane {

// The devices a round heard, by MacKey.
using HeardRecords = std::unordered_map<std::string, CAPinfo>;

class InventoryThread : public QObject {
  Q_OBJECT

 public:
  // Opens (or creates) the file at `path` on the new thread.
  explicit InventoryThread(std::string path = inventory::Inventory::DefaultPath(), QObject* parent = nullptr);
  // Waits for the work asked for, then closes the file and ends the thread.
  ~InventoryThread() override;

  const std::string& path() const { return path_; }

  // Each call queues its work behind the earlier ones. A callback runs on
  // the thread that made this object, never after it was destroyed.
  // A round comes as the records its devices' replies left, one a device;
  // what the store keeps of each (`HeardOf`) is made on the store's thread.
  void RecordRound(inventory::Time when, HeardRecords heard,
                   std::function<void(const inventory::RoundResult&)> done = {});
  // A watch's round: judged by `watch` (which this thread alone uses from
  // the first such call on, until the last callback ran) and recorded; the
  // events come back to `done`.
  void RecordWatchRound(inventory::Time when, HeardRecords heard, std::shared_ptr<inventory::WatchEvents> watch,
                        std::function<void(std::vector<inventory::WatchEvent>)> done);
  void RecordPush(inventory::PushEntry push);
  void LoadDevices(std::function<void(std::vector<inventory::KnownDevice>)> done);
  // The pushes to these devices (every device when empty), newest first.
  void LoadPushes(std::vector<std::string> macs, std::function<void(std::vector<inventory::PushEntry>)> done);
  // Runs once every piece of work queued before it is done.
  void WhenDone(std::function<void()> done);

 signals:
  // What the store had to say (cannot be opened, a damaged file set aside),
  // each told once.
  void notice(const QString& text);

 private:
  struct Worker;
  // Runs `work` on the store's thread with the store, then passes on its notices.
  void Post(std::function<void(inventory::Inventory&)> work);

  std::string path_;
  QThread thread_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace tervane
