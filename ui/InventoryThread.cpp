/*
 * Runs an inventory store on a low-priority thread of its own. A Worker moved onto that thread
 * opens the store on first use, and every request is a queued call to it, so requests run one at a
 * time in the order they were made. Each request reads or writes the store there and hands its
 * result back through a second queued call aimed at this object, which runs on the thread that
 * made it; the store's notices travel the same way as the notice signal. The destructor queues the
 * close behind all earlier work and waits for the thread to end.
 */
#include "InventoryThread.h"

#include <QMetaObject>
#include <algorithm>

#include "DeviceSettings.h"

namespace tervane {

// Lives on the store's thread; only queued calls reach it.
struct InventoryThread::Worker : QObject {
  std::string path;
  std::unique_ptr<inventory::Inventory> store;
  inventory::Inventory& Store() {
    // The store is opened on first use, which is always on the store's thread, since only queued
    // calls reach the worker.
    if (!store) store = std::make_unique<inventory::Inventory>(path);
    return *store;
  }
};

InventoryThread::InventoryThread(std::string path, QObject* parent)
    : QObject(parent), path_(std::move(path)), worker_(std::make_unique<Worker>()) {
  worker_->path = path_;
  thread_.setObjectName(QStringLiteral("inventory"));
  // Once moved, the worker's queued calls run on thread_ and not on the window's thread.
  worker_->moveToThread(&thread_);
  thread_.start(QThread::LowPriority);
  // Opened at once, so that a damaged file is told as the window opens.
  Post([](inventory::Inventory&) {});
}

InventoryThread::~InventoryThread() {
  // Behind every write asked for: the store is closed on its own thread.
  QMetaObject::invokeMethod(
      worker_.get(),
      [worker = worker_.get()] {
        // This call is queued behind every Post made earlier, so their writes run before the store
        // is destroyed. Quitting then ends the thread's event loop and lets wait return.
        worker->store.reset();
        QThread::currentThread()->quit();
      },
      Qt::QueuedConnection);
  // Blocks until the thread ends, so no queued work that uses `this` or the worker is still
  // running once the members go.
  thread_.wait();
}

void InventoryThread::Post(std::function<void(inventory::Inventory&)> work) {
  QMetaObject::invokeMethod(
      worker_.get(),
      [this, worker = worker_.get(), work = std::move(work)] {
        // The store is made here at the latest, so work never runs without one.
        inventory::Inventory& store = worker->Store();
        work(store);
        // Notices gathered by the work, or by opening the store, are taken right after it, so they
        // follow the work that caused them.
        std::vector<std::string> notices = store.TakeNotices();
        if (notices.empty()) return;
        // Back on the window's thread; dropped when this object is gone.
        QMetaObject::invokeMethod(
            this,
            [this, notices = std::move(notices)] {
              for (const std::string& n : notices) emit notice(QString::fromStdString(n));
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

namespace {

// Turns each heard record into what the store keeps. It is called inside posted work, so the
// conversion happens on the store's thread.
std::vector<inventory::HeardDevice> HeardOfAll(const HeardRecords& records) {
  std::vector<inventory::HeardDevice> heard;
  heard.reserve(records.size());
  for (const auto& [key, record] : records) heard.push_back(inventory::HeardOf(record));
  return heard;
}

}  // namespace

void InventoryThread::RecordRound(inventory::Time when, HeardRecords records,
                                  std::function<void(const inventory::RoundResult&)> done) {
  Post([this, when, records = std::move(records), done = std::move(done)](inventory::Inventory& store) {
    inventory::RoundResult result = store.RecordRound(when, HeardOfAll(records));
    // Without a callback, the round is still recorded and its result is dropped.
    if (!done) return;
    QMetaObject::invokeMethod(
        this, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
  });
}

void InventoryThread::RecordWatchRound(inventory::Time when, HeardRecords records,
                                       std::shared_ptr<inventory::WatchEvents> watch,
                                       std::function<void(std::vector<inventory::WatchEvent>)> done) {
  Post([this, when, records = std::move(records), watch = std::move(watch),
        done = std::move(done)](inventory::Inventory& store) mutable {
    const std::vector<inventory::HeardDevice> heard = HeardOfAll(records);
    // The watch judges every round, empty ones included, but only a round that heard something is
    // written to the store.
    std::vector<inventory::WatchEvent> events = watch->Round(when, heard);
    if (!heard.empty()) store.RecordRound(when, heard);
    QMetaObject::invokeMethod(
        this, [done, events = std::move(events)]() mutable { done(std::move(events)); }, Qt::QueuedConnection);
  });
}

void InventoryThread::RecordPush(inventory::PushEntry push) {
  Post([push = std::move(push)](inventory::Inventory& store) { store.RecordPush(push); });
}

void InventoryThread::LoadDevices(std::function<void(std::vector<inventory::KnownDevice>)> done) {
  Post([this, done = std::move(done)](inventory::Inventory& store) {
    std::vector<inventory::KnownDevice> devices = store.Devices();
    QMetaObject::invokeMethod(
        this, [done, devices = std::move(devices)]() mutable { done(std::move(devices)); }, Qt::QueuedConnection);
  });
}

void InventoryThread::LoadPushes(std::vector<std::string> macs,
                                 std::function<void(std::vector<inventory::PushEntry>)> done) {
  Post([this, macs = std::move(macs), done = std::move(done)](inventory::Inventory& store) {
    std::vector<inventory::PushEntry> pushes;
    // An empty list takes the store's own order for all pushes; only pushes merged from several
    // devices are sorted here.
    if (macs.empty()) {
      pushes = store.Pushes();
    } else {
      for (const std::string& mac : macs) {
        // The pushes are gathered one device after another. With pushes at times 5 and 3 for the
        // first MAC and 4 for the second, the sort below gives 5, 4, 3.
        std::vector<inventory::PushEntry> some = store.Pushes(mac);
        pushes.insert(pushes.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
      }
      // Newest first over all of them; equal times keep the order of the devices.
      std::stable_sort(pushes.begin(), pushes.end(),
                       [](const inventory::PushEntry& a, const inventory::PushEntry& b) { return a.when > b.when; });
    }
    QMetaObject::invokeMethod(
        this, [done, pushes = std::move(pushes)]() mutable { done(std::move(pushes)); }, Qt::QueuedConnection);
  });
}

void InventoryThread::WhenDone(std::function<void()> done) {
  Post([this, done = std::move(done)](inventory::Inventory&) {
    // Work runs one piece at a time in posting order, so reaching this point means every earlier
    // piece is done; done then goes back to this object's thread.
    QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
  });
}

}  // namespace tervane
