// tervanectl inventory and history: what the inventory keeps, and discover's
// share of it.
#include <sys/stat.h>

#include <iostream>

#include "DeviceSettings.h"
#include "InventoryFormat.h"
#include "IsoTime.h"
#include "OutputText.h"
#include "StoreCommands.h"

namespace tervane::cli {

// Appended after the help of both inventory and history, so the --inventory default is described
// once.
const char kInventoryOptionHelp[] =
    "  --inventory FILE   the inventory file (default:\n"
    "                     $XDG_DATA_HOME/tervane/inventory.sqlite, or\n"
    "                     ~/.local/share/tervane/inventory.sqlite)\n";

const char kInventoryHelp[] =
    "usage: tervanectl inventory [--format table|json|csv] [--inventory FILE]\n"
    "\n"
    "Lists every device the inventory knows, also those not answering now: the\n"
    "fields of 'discover' as the device last reported them (empty where its\n"
    "reply does not carry one; left out in JSON), then the first and the last\n"
    "time it was heard (ISO 8601, local time). 'tervanectl discover' and\n"
    "'tervanectl watch' record every device they hear.\n"
    "  --format FORMAT    table (default), json or csv\n";

const char kHistoryHelp[] =
    "usage: tervanectl history [MAC] [--since DATE] [--format table|json|csv]\n"
    "                          [--inventory FILE]\n"
    "\n"
    "Lists the pushes the inventory keeps, newest first: the time, the device,\n"
    "who pushed (login name, host, program), each field's old and new value,\n"
    "and the outcome (verified, not verified: FIELDS, no answer, ...). MAC\n"
    "(letter case aside) lists one device's pushes.\n"
    "  --since DATE       only the pushes from DATE on: a date (2024-05-01) or a\n"
    "                     date and time (2024-05-01T14:00, 2024-05-01T14:00:30),\n"
    "                     local time unless Z or an offset such as +02:00 follows\n"
    "  --format FORMAT    table (default), json or csv\n";

namespace {

// An empty --inventory means Inventory::DefaultPath(); Exists and OpenInventory both go through
// this, so the file checked is the file opened.
std::string PathOf(const CommonOptions& c) {
  return c.inventory.empty() ? inventory::Inventory::DefaultPath() : c.inventory;
}

// Any stat failure, not only a missing file, counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The options of the two listing commands; false after a message (exit 2).
bool TakeListOption(ArgCursor& a, CommonOptions& c, const char* command, int& code) {
  // Only these: the listing commands talk to no device.
  std::string error;
  if (!a.IsOption()) {
    error = UnexpectedArgument(a.Name());
  } else if ((a.Name() == "--format" || a.Name() == "--inventory") && TakeOption(a, c, error)) {
    return true;
  }
  if (error.empty()) error = "unknown option " + a.Name();
  // Complain prints and returns kExitUsage, which the caller returns through code.
  code = Complain(kExitUsage, error + " (see tervanectl " + command + " --help)");
  return false;
}

}  // namespace

std::unique_ptr<inventory::Inventory> OpenInventory(const CommonOptions& c) {
  auto store = std::make_unique<inventory::Inventory>(PathOf(c));
  TellNotices(*store);
  return store;
}

void TellNotices(inventory::Inventory& store) {
  // Complain only prints here; its code is dropped, so notices never change the exit code.
  for (const std::string& notice : store.TakeNotices()) Complain(kExitOk, notice);
}

void RecordDiscovery(const CommonOptions& c, const std::vector<CAPinfo*>& devices) {
  // A round that heard nothing opens no store, and so creates no file.
  if (devices.empty()) return;
  std::vector<inventory::HeardDevice> heard;
  heard.reserve(devices.size());
  for (const CAPinfo* r : devices) heard.push_back(inventory::HeardOf(*r));
  auto store = OpenInventory(c);
  // Every device of the round is recorded under the same time.
  store->RecordRound(inventory::Clock::now(), heard);
  TellNotices(*store);
}

void RecordPushes(const CommonOptions& c, const std::vector<PushExchange>& exchanges) {
  std::vector<inventory::PushEntry> entries;
  const auto now = std::chrono::steady_clock::now();  // the clock of the session's push engine
  for (const PushExchange& e : exchanges) {
    // Exchanges whose id is 0 are not recorded.
    if (e.id != 0) entries.push_back(inventory::PushEntryOf(e, "tervanectl", now));
  }
  // With nothing to record, the store is not opened.
  if (entries.empty()) return;
  auto store = OpenInventory(c);
  for (const inventory::PushEntry& entry : entries) store->RecordPush(entry);
  TellNotices(*store);
}

int InventoryCommand(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowFormat = c.allowInventory = true;
  ArgCursor a(args);
  while (a.Next()) {
    if (a.IsHelp()) {
      // Arguments are handled in order, so help is printed only when no earlier argument failed.
      std::cout << kInventoryHelp << kInventoryOptionHelp << "\n" << kExitCodeHelp;
      return kExitOk;
    }
    int code = kExitOk;
    if (!TakeListOption(a, c, "inventory", code)) return code;
  }
  std::vector<inventory::KnownDevice> devices;
  // Listing makes no file where none is.
  if (Exists(PathOf(c))) {
    auto store = OpenInventory(c);
    devices = store->Devices();
    TellNotices(*store);
    // An unusable store ends with exit 2 after its notices were printed; nothing goes to standard
    // output.
    if (!store->available()) return kExitUsage;
  }
  // With no file the list is empty and is still printed in the chosen format.
  std::cout << FormatInventory(devices, c.format, StdoutIsTerminal());
  return kExitOk;
}

int HistoryCommand(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowFormat = c.allowInventory = true;
  std::string mac;
  std::optional<inventory::Time> since;
  ArgCursor a(args);
  while (a.Next()) {
    if (a.IsHelp()) {
      std::cout << kHistoryHelp << kInventoryOptionHelp << "\n" << kExitCodeHelp;
      return kExitOk;
    }
    // --since is taken here rather than by TakeListOption; a later --since replaces an earlier
    // one.
    if (a.IsOption() && a.Name() == "--since") {
      std::string text, error;
      // TakeValue's own message is replaced by one pointing to the help.
      if (!a.TakeValue(text, error))
        return Complain(kExitUsage, "--since needs a date (see tervanectl history --help)");
      since = inventory::ParseIsoTime(text);
      if (!since)
        return Complain(kExitUsage,
                        "--since: " + text + " is not a date (2024-05-01) or a date and time (2024-05-01T14:00)");
    } else if (a.IsOption()) {
      int code = kExitOk;
      if (!TakeListOption(a, c, "history", code)) return code;
    } else if (mac.empty()) {
      std::string error;
      // An empty word is refused before conversion; otherwise, when the word cannot become device
      // text, DeviceTextOf's message naming MAC is used.
      if (a.Name().empty() || !DeviceTextOf("MAC", a.Name(), mac, error))
        return Complain(kExitUsage, error.empty() ? "an empty MAC (see tervanectl history --help)" : error);
    } else {
      return Complain(kExitUsage,
                      UnexpectedArgument(a.Name()) + ": history takes one MAC (see tervanectl history --help)");
    }
  }
  std::vector<inventory::PushEntry> pushes;
  if (Exists(PathOf(c))) {
    auto store = OpenInventory(c);
    // mac stays empty when no MAC word was given.
    pushes = store->Pushes(mac, since);
    TellNotices(*store);
    // As in inventory, an unusable store gives exit 2.
    if (!store->available()) return kExitUsage;
  }
  std::cout << FormatHistory(pushes, c.format, StdoutIsTerminal());
  return kExitOk;
}

}  // namespace tervane::cli
