// The inventory's costs: one watch round of 10,000 devices written to the
// store, against the same round without it (the records turned into heard
// devices and judged by WatchEvents); and a start-up that loads 50,000
// known devices, against one with none. Each figure is the median of a few
// runs, in wall time and in this process's processor time, which a busy
// machine stretches less.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CAPinfo.h"
#include "DeviceSettings.h"
#include "Inventory.h"
#include "TempDir.h"
#include "WatchEvents.h"

using namespace tervane;
using namespace tervane::inventory;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRoundDevices = 10'000;
constexpr int kKnownDevices = 50'000;
constexpr int kRepeats = 7;

std::vector<CAPinfo> Records(int count, int generation) {
  std::vector<CAPinfo> records(static_cast<std::size_t>(count));
  char buf[64];
  for (int i = 0; i < count; ++i) {
    CAPinfo& r = records[static_cast<std::size_t>(i)];
    r.type = i % 4 == 0 ? 'S' : 'A';
    std::snprintf(buf, sizeof buf, "02:00:%02X:%02X:%02X:%02X", (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255,
                  i & 255);
    r.mac = buf;
    std::snprintf(buf, sizeof buf, "10.%d.%d.%d", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    r.ip = buf;
    r.mask = "255.0.0.0";
    r.gateway = "10.0.0.1";
    std::snprintf(buf, sizeof buf, "AP%05d-%d", i, generation);
    r.devName = buf;
    r.channel = std::to_string(1 + i % 11);
    r.dhcp = "0";
    r.ssid = i % 3 == 0 ? "site" : "";
    r.interfaceName = "eth0";
  }
  return records;
}

std::vector<HeardDevice> Heard(const std::vector<CAPinfo>& records) {
  std::vector<HeardDevice> heard;
  heard.reserve(records.size());
  for (const CAPinfo& r : records) heard.push_back(HeardOf(r));
  return heard;
}

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This process's processor time, which other programs on a busy machine do not stretch.
double CpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Figure {
  double wall = 0;  // milliseconds, the median of the runs
  double cpu = 0;
};

template <typename Work>
Figure Median(Work work) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = Steady::now();
    const double cpuStart = CpuMs();
    work(i);
    cpu.push_back(CpuMs() - cpuStart);
    wall.push_back(Ms(Steady::now() - start));
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main() {
  const testing::TempDir dir("inventory-bench");
  const auto records = Records(kRoundDevices, 0);
  Time when = Clock::now();

  // The round without the store: what a watch does with the records anyway.
  WatchEvents watch(2);
  const Figure baseline = Median([&](int) {
    watch.Round(when, Heard(records));
    when += std::chrono::seconds(10);
  });

  // The store's share: RecordRound alone, the devices heard made beforehand.
  const std::vector<HeardDevice> heard = Heard(records);
  std::vector<std::vector<HeardDevice>> renamed;
  for (int i = 0; i < kRepeats; ++i) {
    auto some = records;
    for (std::size_t k = static_cast<std::size_t>(i); k < some.size(); k += 100) some[k].devName += "-x";
    renamed.push_back(Heard(some));
  }

  // The first round: every device new to the store.
  std::vector<std::unique_ptr<Inventory>> fresh;
  for (int i = 0; i < kRepeats; ++i)
    fresh.push_back(std::make_unique<Inventory>(dir.file("first" + std::to_string(i) + ".sqlite")));
  const Figure first = Median([&](int i) { fresh[static_cast<std::size_t>(i)]->RecordRound(when, heard); });
  fresh.clear();

  // Steady rounds: every device known, none changed, or one in a hundred renamed.
  Inventory store(dir.file("watch.sqlite"));
  store.RecordRound(when, heard);
  const Figure steady = Median([&](int) {
    when += std::chrono::seconds(10);
    store.RecordRound(when, heard);
  });
  const Figure changing = Median([&](int i) {
    when += std::chrono::seconds(10);
    store.RecordRound(when, renamed[static_cast<std::size_t>(i)]);
  });
  for (const std::string& n : store.TakeNotices()) std::printf("inventory: %s\n", n.c_str());

  auto line = [&](const char* what, const Figure& f, const char* goal) {
    std::printf(
        "inventory round of %d devices written, %s: %.1f ms (processor %.1f ms), %.1f times the round "
        "without the store%s\n",
        kRoundDevices, what, f.wall, f.cpu, f.cpu / baseline.cpu, goal);
  };
  std::printf("inventory round of %d devices without the store (heard and judged): %.1f ms (processor %.1f ms)\n",
              kRoundDevices, baseline.wall, baseline.cpu);
  line("all new", first, "");
  line("all known and unchanged", steady, "; goal: within 100 ms");
  line("all known, 1% changed", changing, "");

  // Start-up: open the file and load the known devices, 50,000 against none.
  {
    Inventory big(dir.file("big.sqlite"));
    big.RecordRound(Clock::now(), Heard(Records(kKnownDevices, 0)));
    Inventory none(dir.file("none.sqlite"));
  }
  std::size_t loaded = 0;
  const Figure empty = Median([&](int) { loaded += Inventory(dir.file("none.sqlite")).Devices().size(); });
  const Figure full = Median([&](int) { loaded += Inventory(dir.file("big.sqlite")).Devices().size(); });
  const Figure openOnly = Median([&](int) { Inventory opened(dir.file("big.sqlite")); });
  std::printf("inventory start-up with none known: %.1f ms (processor %.1f ms)\n", empty.wall, empty.cpu);
  std::printf(
      "inventory start-up with %d known: %.1f ms (processor %.1f ms; opening and checking the file %.1f ms), "
      "%zu loaded in all\n",
      kKnownDevices, full.wall, full.cpu, openOnly.wall, loaded);
  std::printf(
      "inventory start-up: %d known devices add %.1f ms (goal: within 1000 ms), %.0f times a start-up "
      "with none\n",
      kKnownDevices, full.wall - empty.wall, full.cpu / std::max(empty.cpu, 0.001));
  return 0;
}
