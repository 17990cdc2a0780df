// Discovery of 10,000 simulated devices answering one probe as a burst, and
// a push to 1,000 of them, over UDP inside a private network namespace.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "BlowfishCipher.h"
#include "CAsyncSocketSch.h"
#include "SimProcess.h"

using namespace tervane;

namespace {

// Inserts rows the way the view does.
class BenchOwner : public DeviceOwner {
 public:
  // Takes at most one record per call, passing the current row count as the row it will fill.
  // lastMergeNs keeps the clock time of the latest merge, so the report gives the time from the
  // probe to the last record.
  void ShowNewDevices() override {
    if (CAPinfo* r = protocol->TakeRecordToShow(static_cast<int>(rows.size()))) {
      rows.push_back(r);
      lastMergeNs = clock.nsecsElapsed();
    }
  }
  // Counts acknowledgements. The push phase ends when acks reaches selectedRows, and lastAckNs
  // (read after clock.restart) gives the time from the request to the last ack.
  void MarkUpdated(int) override {
    ++acks;
    lastAckNs = clock.nsecsElapsed();
  }
  void ShowMessage(const std::string& text) override { std::printf("message: %s\n", text.c_str()); }
  std::string KeyText() const override { return BuildKeyText("kerbo"); }

  DeviceProtocol* protocol = nullptr;
  std::vector<CAPinfo*> rows;
  int selectedRows = 0;
  int acks = 0;
  QElapsedTimer clock;
  qint64 lastMergeNs = 0, lastAckNs = 0;
};

// Runs the Qt event loop in slices of up to 10 ms until done() holds, or limitMs passes in total,
// or quietMs passes with no progress. done() restarts idle whenever it sees progress, so each wait
// ends 2 s after the last arrival, not only at the 60 s limit.
void Spin(QElapsedTimer& idle, int quietMs, int limitMs, const std::function<bool()>& done) {
  QElapsedTimer total;
  total.start();
  idle.start();
  while (!done() && total.elapsed() < limitMs && idle.elapsed() < quietMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One discovery with the given receive buffer (0: the size Open chooses).
void Discover(int devices, int receiveBuffer) {
  testing::SimProcess sim({"--count", std::to_string(devices), "--seed", "11", "--seconds", "120"});
  if (!sim.started()) {
    std::printf("tervane-sim did not start\n");
    return;
  }
  BenchOwner owner;
  CAsyncSocketSch socket(&owner);
  owner.protocol = &socket.protocol();
  if (!socket.Open()) {
    std::printf("socket could not be opened\n");
    return;
  }
  // Only the comparison run sets a size. granted reads back the size actually in force, which is
  // the figure the report prints.
  if (receiveBuffer > 0) socket.socket().SetReceiveBuffer(receiveBuffer);
  const int granted = socket.socket().ReceiveBufferSize();

  owner.clock.start();
  socket.StartDiscovery();
  QElapsedTimer idle;
  std::size_t seen = 0;
  Spin(idle, 2000, 60000, [&] {
    if (owner.rows.size() != seen) {
      seen = owner.rows.size();
      idle.restart();
    }
    return owner.rows.size() == static_cast<std::size_t>(devices);
  });
  std::printf("discovery: %zu of %d devices found, receive buffer %d bytes, probe to last record merged %.1f ms\n",
              owner.rows.size(), devices, granted, owner.lastMergeNs / 1e6);

  // The push runs only with the size Open chose, and only when at least 1,000 rows arrived,
  // because rows[0] to rows[999] are indexed below.
  if (receiveBuffer > 0 || owner.rows.size() < 1000) return;
  // Push edited settings to 1,000 selected devices.
  owner.selectedRows = 1000;
  for (int i = 0; i < owner.selectedRows; ++i) owner.rows[static_cast<std::size_t>(i)]->modified = 1;
  owner.clock.restart();
  socket.UpdateSelected({owner.rows.begin(), owner.rows.begin() + owner.selectedRows});
  // Starts at -1 so the first check always counts as a change and restarts idle.
  int acks = -1;
  Spin(idle, 2000, 60000, [&] {
    if (owner.acks != acks) {
      acks = owner.acks;
      idle.restart();
    }
    return owner.acks == owner.selectedRows;
  });
  std::printf("update: %d of %d acknowledged, request to last ack %.1f ms\n", owner.acks, owner.selectedRows,
              owner.lastAckNs / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCoreApplication app(argc, argv);
  Discover(10000, 0);
  // For comparison: the common default receive buffer loses most of the burst.
  Discover(10000, 212992);
  return 0;
}
