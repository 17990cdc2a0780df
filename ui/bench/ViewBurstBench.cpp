// Tervane's real window on the offscreen platform against bursts of 10,000
// and 50,000 simulated devices answering one probe, beside a bare receive
// loop for the same burst, with the receive buffer Tervane asks for and with
// an ordinary user's cap. Runs inside a private network namespace.
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "BlowfishCipher.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "CVantelView.h"
#include "DeviceProtocol.h"
#include "SimProcess.h"
#include "UdpSocket.h"
#include "gxListCtrl.h"

using namespace tervane;

namespace {

// An ordinary user's receive buffer on a stock desktop kernel.
constexpr int kUserCap = 212992;

struct Figures {
  int count = 0;
  double lastMs = 0;
  int probes = 0;
};

// recvfrom in a loop until the segment has been quiet for a second.
Figures BareLoop(int receiveBuffer) {
  UdpSocket socket;
  Figures f;
  if (!socket.Open(0)) return f;
  socket.SetReceiveBuffer(receiveBuffer);
  QElapsedTimer clock;
  clock.start();
  socket.SendTo(BuildProbe(BuildKeyText("kerbo")), BroadcastAddress(kDevicePort));
  f.probes = 1;
  std::uint8_t buf[kReceiveBufferSize + 1];
  for (;;) {
    pollfd p{socket.fd(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    while (socket.ReceiveFrom(buf, sizeof buf, nullptr) >= 0) {
      // The probe comes back to the sender too; it is not a reply.
      if (buf[0] == 'A' || buf[0] == 'I' || buf[0] == 'S' || buf[0] == 'R') {
        ++f.count;
        f.lastMs = clock.nsecsElapsed() / 1e6;
      }
    }
  }
  return f;
}

// A Refresh of the real window; rows counted until none came for three seconds.
Figures ThroughTheView(CMainFrame& frame, int devices, int receiveBuffer) {
  CVantelView* view = frame.view();
  view->socket()->socket().SetReceiveBuffer(receiveBuffer);
  const int probesBefore = view->socket()->probesSent();
  QElapsedTimer clock, idle;
  clock.start();
  view->Refresh();
  idle.start();
  Figures f;
  while (idle.elapsed() < 3000 && f.count < devices) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int rows = view->grid()->GetItemCount();
    if (rows != f.count) {
      f.count = rows;
      f.lastMs = clock.nsecsElapsed() / 1e6;
      idle.restart();
    }
  }
  // Probes of rounds that lost replies come within a few seconds.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int rows = view->grid()->GetItemCount();
    if (rows != f.count) {
      f.count = rows;
      f.lastMs = clock.nsecsElapsed() / 1e6;
      settle.restart();
    }
  }
  f.probes = view->socket()->probesSent() - probesBefore;
  return f;
}

void Run(CMainFrame& frame, int devices, int receiveBuffer, const char* label) {
  tervane::testing::SimProcess sim({"--count", std::to_string(devices), "--seed", "7", "--seconds", "300"});
  if (!sim.started()) {
    std::printf("tervane-sim did not start\n");
    return;
  }
  const Figures bare = BareLoop(receiveBuffer);
  const Figures view = ThroughTheView(frame, devices, receiveBuffer);
  std::printf(
      "%6d devices, %s: view listed %d (%d probes), last row %.0f ms; bare loop %d, last %.0f ms; "
      "ratio %.2f\n",
      devices, label, view.count, view.probes, view.lastMs, bare.count, bare.lastMs,
      bare.lastMs > 0 ? view.lastMs / bare.lastMs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char scratch[] = "/tmp/tervane-view-bench-XXXXXX";
  if (::mkdtemp(scratch) == nullptr || ::chdir(scratch) != 0) return 2;
  // The rounds the window records go to an inventory of the run's own.
  ::setenv("XDG_DATA_HOME", scratch, 1);
  CVantelApp app(argc, argv);
  app.m_config.password = "kerbo";
  app.m_config.keyText = BuildKeyText("kerbo");
  CSystemTray::SetAvailabilityForTesting(0);
  CMainFrame frame(app.m_config);
  if (!frame.OnCreate()) return 2;
  frame.show();
  for (int devices : {10000, 50000}) Run(frame, devices, kBurstReceiveBufferBytes, "buffer 16 MiB  ");
  for (int devices : {10000, 50000}) Run(frame, devices, kUserCap, "buffer 212992 ");
  return 0;
}
