// tervanectl watch: probe round after round and tell what changed.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "DeviceSettings.h"
#include "InventoryFormat.h"
#include "StoreCommands.h"
#include "WatchEvents.h"

namespace tervane::cli {

const char kWatchHelp[] =
    "usage: tervanectl watch [--interval SECONDS] [--rounds N] [--missing-after N]\n"
    "                        [--format table|jsonl] [--inventory FILE] [--password P]\n"
    "                        [--wait SECONDS] [--interface NAME]... [--source-port N]\n"
    "                        [--retries N]\n"
    "\n"
    "Probes the segment every interval without forgetting a device, and prints\n"
    "one line per event as it happens: appeared (heard for the first time in\n"
    "this watch: every device of the first round, then each newcomer), changed\n"
    "(its reported settings, with the old values), missing (silent for\n"
    "--missing-after rounds in a row) and returned (heard again after missing).\n"
    "Each round is recorded in the inventory. Ends after --rounds rounds, or on\n"
    "Ctrl+C (SIGINT) or SIGTERM, with exit status 0.\n"
    "  --interval SECONDS from one probe to the next (default 10)\n"
    "  --wait SECONDS     how long a round collects answers (default 2, at most\n"
    "                     the interval)\n"
    "  --rounds N         stop after N rounds (default: run until stopped)\n"
    "  --missing-after N  silent rounds before a device is missing (default 2)\n"
    "  --format FORMAT    table (default), or jsonl: one JSON object a line with\n"
    "                     event, mac, time and fields (the settings; for changed\n"
    "                     the new values, with the old ones in old; for missing\n"
    "                     the last reported, with last_seen)\n";

namespace {

// Written only by OnStop from the signal handler and read by the sleep, the discovery predicate
// and the round loop; volatile sig_atomic_t keeps that write visible to them.
volatile std::sig_atomic_t stopRequested = 0;

void OnStop(int) { stopRequested = 1; }

// Ctrl+C and SIGTERM end the watch between two steps, not the process.
void CatchStops() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait ends at once
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Sleeps until `until` or a stop, whichever comes first.
void SleepUntil(std::chrono::steady_clock::time_point until) {
  // nanosleep can return early on any signal, so the time left is measured again on the steady
  // clock after each wake, until the deadline or a stop.
  while (!stopRequested) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // The nanoseconds are split for timespec: 2.5 s left gives 2 seconds and 500000000
    // nanoseconds.
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    ::nanosleep(&ts, nullptr);  // a signal cuts it short
  }
}

}  // namespace

int WatchCommand(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowInventory = true;
  double interval = 10;
  // A rounds value of 0 means run until stopped; --rounds accepts only 1 and up, so 0 comes only
  // from this default.
  long rounds = 0, missingAfter = 2;
  std::string format = "table";
  ArgCursor a(args);
  while (a.Next()) {
    if (a.IsHelp()) {
      std::cout << kWatchHelp << kInventoryOptionHelp << "\n" << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    if (!a.IsOption()) return Complain(kExitUsage, UnexpectedArgument(a.Name()) + " (see tervanectl watch --help)");
    const std::string& name = a.Name();
    // Only these four options take their value here; every other option, the shared ones included,
    // is handed to TakeOption.
    const bool own = name == "--interval" || name == "--rounds" || name == "--missing-after" || name == "--format";
    std::string v, error;
    if (own && !a.TakeValue(v, error)) return Complain(kExitUsage, error + " (see tervanectl watch --help)");
    if (name == "--interval") {
      char* end = nullptr;
      errno = 0;
      interval = std::strtod(v.c_str(), &end);
      // end == v.c_str() refuses text with no number, *end != '\0' refuses trailing text such as
      // "5s", and isfinite refuses inf and nan, which strtod accepts.
      if (errno != 0 || end == v.c_str() || *end != '\0' || !std::isfinite(interval) || interval < 0.1 ||
          interval > 86400)
        return Complain(kExitUsage, "--interval needs a number of seconds from 0.1 to 86400");
    } else if (name == "--rounds") {
      if (!ParseNumber(v, 1, 1'000'000'000, rounds))
        return Complain(kExitUsage, "--rounds needs a number from 1 to 1000000000");
    } else if (name == "--missing-after") {
      if (!ParseNumber(v, 1, 1000, missingAfter))
        return Complain(kExitUsage, "--missing-after needs a number of rounds from 1 to 1000");
    } else if (name == "--format") {
      format = v;
      if (format != "table" && format != "jsonl") return Complain(kExitUsage, "--format is table or jsonl");
    } else if (!TakeOption(a, c, error)) {
      return Complain(kExitUsage, error + " (see tervanectl watch --help)");
    }
  }

  CliSession session(KeyTextsOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  std::unique_ptr<inventory::Inventory> store = OpenInventory(c);
  // Tracks appeared, missing and returned devices across rounds, separately from the inventory;
  // missingAfter is at most 1000, so the cast to int cannot overflow.
  inventory::WatchEvents watch(static_cast<int>(missingAfter));
  CatchStops();

  // duration_cast rounds the seconds toward zero to the steady clock's tick: 0.1 gives 100 ms.
  const auto period =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(interval));
  // A round listens for at most one interval: with --interval 1 and --wait 2, each round collects
  // answers for 1 second.
  const auto window = std::min(c.wait, std::chrono::duration_cast<CliSession::Duration>(period));
  std::cout << WatchHeading(format) << std::flush;
  // next starts at now, so the first probe goes out at once; after that it moves one period from
  // the planned time, not from the end of the round, which keeps rounds on a fixed grid.
  auto next = std::chrono::steady_clock::now();
  for (long round = 0; (rounds == 0 || round < rounds) && !stopRequested; ++round) {
    SleepUntil(next);
    if (stopRequested) break;
    next += period;
    // Taken before discovery, so the recorded round and every event of this round share the time
    // the round began.
    const inventory::Time when = inventory::Clock::now();
    // The predicate lets a stop end the discovery at once, without waiting out the window.
    session.Discover(window, [] { return stopRequested != 0; });
    // A round cut short would count every device it did not reach as silent.
    if (stopRequested) break;
    std::vector<inventory::HeardDevice> heard;
    heard.reserve(session.Devices().size());
    for (const CAPinfo* r : session.Devices()) heard.push_back(inventory::HeardOf(*r));
    // The round is recorded before events are printed, so the store's notices reach standard error
    // ahead of this round's event lines.
    store->RecordRound(when, heard);
    TellNotices(*store);
    for (const inventory::WatchEvent& e : watch.Round(when, heard)) std::cout << FormatWatchEvent(e, format);
    std::cout << std::flush;
    // A round that ran over its interval is followed at once, not caught up.
    next = std::max(next, std::chrono::steady_clock::now());
  }
  return kExitOk;
}

}  // namespace tervane::cli
