// Tervane's live inventory, measured on the real window offscreen inside a
// private network namespace, each against the same work without it in the
// same run:
//   start-up with View > Known Devices on and 50,000 devices in the
//   inventory, against an empty inventory;
//   View > Watch every 5 s over 10,000 simulated devices: the processor time
//   Tervane spends in a minute of it (getrusage, all its threads), against a
//   minute of the same window without Watch.
// TERVANE_BENCH_SECONDS shortens or lengthens the minutes (default 60);
// TERVANE_BENCH_PART=known or watch runs one part.
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BlowfishCipher.h"
#include "CLiveInventory.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "Inventory.h"
#include "SimProcess.h"
#include "UserSettings.h"
#include "gxListCtrl.h"

using namespace tervane;

namespace {

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms`, sleeping while there is nothing to do, as
// the program's own loop does: the figures are the window's, not the wait's.
void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

template <typename Done>
bool SpinUntil(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    Spin(10);
  }
  return true;
}

struct StartUp {
  double shownMs = 0;   // the window is on the screen and has handled its events
  double listedMs = 0;  // the known devices' rows are in the grid
  int rows = 0;
};

// A main window made and shown as Tervane's start makes it, until the
// known devices are listed.
StartUp MeasureStartUp(CVantelApp& app, bool known) {
  StartUp s;
  QElapsedTimer t;
  t.start();
  auto frame = std::make_unique<CMainFrame>(app.m_config);
  bool listed = false;
  QObject::connect(frame->view()->live(), &CLiveInventory::knownDevicesShown, [&](int) { listed = true; });
  if (!frame->OnCreate()) return s;
  frame->show();
  QCoreApplication::processEvents();
  s.shownMs = t.nsecsElapsed() / 1e6;
  if (known && !SpinUntil([&] { return listed; }, 60000)) std::printf("  (the known devices never came)\n");
  frame->view()->grid()->viewport()->repaint();
  s.listedMs = t.nsecsElapsed() / 1e6;
  s.rows = frame->view()->grid()->GetItemCount();
  frame.reset();
  return s;
}

void KnownDevicesStartUp(CVantelApp& app, const std::string& scratch) {
  const std::string empty = scratch + "/empty", full = scratch + "/full";
  {
    ::setenv("XDG_DATA_HOME", full.c_str(), 1);
    inventory::Inventory store(inventory::Inventory::DefaultPath());
    std::vector<inventory::HeardDevice> heard;
    for (int i = 0; i < 50000; ++i) {
      char mac[32], ip[32];
      std::snprintf(mac, sizeof mac, "02:00:5E:%02X:%02X:%02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
      std::snprintf(ip, sizeof ip, "10.%d.%d.%d", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
      heard.push_back({mac,
                       "eth0",
                       {{"type", std::string(1, "ASR"[i % 3])},
                        {"ip", ip},
                        {"mask", "255.255.0.0"},
                        {"gateway", "10.0.0.1"},
                        {"name", "Device " + std::to_string(i)},
                        {"channel", std::to_string(1 + i % 11)},
                        {"dhcp", "0"}}});
    }
    // Heard over a day, not in one second: each row's note is its own.
    for (std::size_t from = 0; from < heard.size(); from += 5000) {
      std::vector<inventory::HeardDevice> part(heard.begin() + static_cast<std::ptrdiff_t>(from),
                                               heard.begin() + static_cast<std::ptrdiff_t>(from + 5000));
      store.RecordRound(inventory::Clock::now() - std::chrono::minutes(10 * static_cast<int>(from / 5000 + 1)), part);
    }
  }
  UserSettings().setValue(QLatin1String(CLiveInventory::kKnownDevicesKey), true);
  std::vector<double> shownEmpty, listedEmpty, shownFull, listedFull;
  int rowsFull = 0;
  for (int run = 0; run < 3; ++run) {
    ::setenv("XDG_DATA_HOME", empty.c_str(), 1);
    StartUp e = MeasureStartUp(app, true);
    ::setenv("XDG_DATA_HOME", full.c_str(), 1);
    StartUp f = MeasureStartUp(app, true);
    shownEmpty.push_back(e.shownMs);
    listedEmpty.push_back(e.listedMs);
    shownFull.push_back(f.shownMs);
    listedFull.push_back(f.listedMs);
    rowsFull = f.rows;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double se = median(shownEmpty), le = median(listedEmpty), sf = median(shownFull), lf = median(listedFull);
  std::printf(
      "start-up with Known Devices on (median of 3): no known device: window %.0f ms, listed %.0f ms; "
      "50,000 known devices (%d rows): window %.0f ms, listed %.0f ms; %.0f ms more (goal: under 1000)\n",
      se, le, rowsFull, sf, lf, lf - le);
  UserSettings().setValue(QLatin1String(CLiveInventory::kKnownDevicesKey), false);
  ::setenv("XDG_DATA_HOME", full.c_str(), 1);
  const StartUp off = MeasureStartUp(app, false);
  std::printf("start-up with Known Devices off and 50,000 known devices: window %.0f ms\n", off.shownMs);
}

void WatchCost(CVantelApp& app, const std::string& scratch, int seconds) {
  ::setenv("XDG_DATA_HOME", (scratch + "/watch").c_str(), 1);
  UserSettings().setValue(QLatin1String(CLiveInventory::kIntervalKey), 5);
  tervane::testing::SimProcess sim(
      {"--count", "10000", "--seed", "11", "--seconds", std::to_string(3 * seconds + 120)});
  if (!sim.started()) {
    std::printf("tervane-sim did not start\n");
    return;
  }
  CMainFrame frame(app.m_config);
  if (!frame.OnCreate()) return;
  frame.show();
  gxListCtrl* grid = frame.view()->grid();
  if (!SpinUntil([&] { return grid->GetItemCount() >= 10000; }, 60000)) {
    std::printf("only %d devices listed\n", grid->GetItemCount());
    return;
  }
  Spin(7000);  // the discovery round closes and is recorded

  // The processor time of `seconds` with or without Watch; with `ticking`,
  // instead, how long the window's loop was away at most (a timer of 10 ms
  // late by that much; the timer's own wakeups would blur the first figure).
  auto measure = [&](bool watch, bool ticking, int span) {
    if (watch) frame.watchAction()->setChecked(true);
    int rounds = 0;
    const QMetaObject::Connection counting =
        QObject::connect(frame.view()->live(), &CLiveInventory::roundEnded, [&] { ++rounds; });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    sinceTick.start();
    if (ticking) tick.start(10);
    const double cpu = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Spin(span * 1000);
    const double used = CpuSeconds() - cpu, elapsed = wall.nsecsElapsed() / 1e9;
    tick.stop();
    if (watch) frame.watchAction()->setChecked(false);
    QObject::disconnect(counting);
    if (ticking) {
      std::printf("  %-13s %5.1f s: the window's loop away %.0f ms at most\n", watch ? "Watch (5 s)" : "without Watch",
                  elapsed, longestGap);
    } else {
      std::printf("  %-13s %5.1f s: %.2f s of processor time, %.2f %% of one core, %d rounds, %d rows\n",
                  watch ? "Watch (5 s)" : "without Watch", elapsed, used, 100.0 * used / elapsed, rounds,
                  grid->GetItemCount());
    }
    return 100.0 * used / elapsed;
  };
  std::printf("10,000 devices, a minute of each:\n");
  const double idle = measure(false, false, seconds);
  const double watching = measure(true, false, seconds);
  measure(false, true, std::max(10, seconds / 3));
  measure(true, true, std::max(10, seconds / 3));
  int missing = 0;
  for (int r = 0; r < grid->GetItemCount(); ++r) missing += grid->Model()->Marks(r).missing ? 1 : 0;
  std::printf(
      "Watch every 5 s costs %.2f %% of one core (goal: at most 5 %%), %.2f %% more than without it; "
      "%d rows marked missing\n",
      watching, watching - idle, missing);

  // One round of 10,000 devices ended by hand: the window's share, and the store's on its thread.
  frame.watchAction()->setChecked(true);
  Spin(3000);  // every device answered the watch's first probe
  QElapsedTimer window;
  window.start();
  frame.view()->live()->NextWatchRound();
  const double windowMs = window.nsecsElapsed() / 1e6;
  bool stored = false;
  QElapsedTimer store;
  store.start();
  frame.view()->live()->store().WhenDone([&] { stored = true; });
  SpinUntil([&] { return stored; }, 30000);
  std::printf(
      "a round of 10,000 devices: %.1f ms on the window's thread to end it and probe again; written by "
      "the inventory's thread %.0f ms later\n",
      windowMs, store.nsecsElapsed() / 1e6);
  frame.watchAction()->setChecked(false);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char scratch[] = "/tmp/tervane-live-bench-XXXXXX";
  if (::mkdtemp(scratch) == nullptr || ::chdir(scratch) != 0) return 2;
  int seconds = 60;
  if (const char* s = std::getenv("TERVANE_BENCH_SECONDS"); s != nullptr && std::atoi(s) > 0) seconds = std::atoi(s);
  CVantelApp app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(scratch));
  app.m_config.password = "kerbo";
  app.m_config.keyText = BuildKeyText("kerbo");
  CSystemTray::SetAvailabilityForTesting(0);
  // TERVANE_BENCH_PART=known or watch runs one of the two (for a profiler).
  const std::string part = std::getenv("TERVANE_BENCH_PART") ? std::getenv("TERVANE_BENCH_PART") : "";
  if (part.empty() || part == "known") KnownDevicesStartUp(app, scratch);
  if (part.empty() || part == "watch") WatchCost(app, scratch, seconds);
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
