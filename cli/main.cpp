// tervanectl: Tervane's device protocol for scripts and terminals.
#include <iostream>
#include <string>
#include <vector>

#include "ApplyPlan.h"
#include "CliSession.h"
#include "Commands.h"
#include "CommonOptions.h"
#include "DeviceFormat.h"
#include "DeviceText.h"
#include "Doctor.h"
#include "OutputText.h"
#include "StoreCommands.h"

using namespace tervane;
using namespace tervane::cli;

namespace {

// Printed to standard output for --help, and to standard error with the usage exit status when no
// command is given.
const char kMainHelp[] =
    "usage: tervanectl COMMAND [ARGS]\n"
    "\n"
    "Finds the access points and client bridges on the segment and changes their\n"
    "settings, as Tervane does, from a terminal or a script.\n"
    "\n"
    "commands:\n"
    "  discover   list the devices that answer the probe\n"
    "  set        change a device's settings\n"
    "  apply      apply a CSV file of settings to many devices\n"
    "  assign     give devices consecutive addresses\n"
    "  doctor     check what could keep the devices' replies away\n"
    "  inventory  list every device ever heard, with first and last seen\n"
    "  history    list the pushes to the devices, newest first\n"
    "  watch      probe every interval; tell what appears, changes or falls silent\n"
    "\n"
    "Every command that talks to devices takes --password P (repeatable),\n"
    "--password-file FILE and --wait SECONDS, as --opt VALUE or --opt=VALUE;\n"
    "'--' ends the options. 'tervanectl COMMAND --help' (or 'tervanectl help\n"
    "COMMAND') tells more, 'tervanectl --version' prints the version. The\n"
    "password is the one in config.xml of the working directory unless\n"
    "passwords are given. Values on the command line are UTF-8 text; the\n"
    "devices hold Latin-1.\n"
    "\n";

const char kDiscoverHelp[] =
    "usage: tervanectl discover [--wait SECONDS] [--count N] [--format table|json|csv]\n"
    "                           [--password P] [--interface NAME]... [--source-port N]\n"
    "                           [--retries N] [--inventory FILE]\n"
    "\n"
    "Sends the discovery probe through each interface and prints one row per\n"
    "device that answered within the wait (default 2 seconds): type, MAC, IP,\n"
    "mask, gateway, name, SSID, channel, DHCP and the interface it answered on.\n"
    "--count N returns as soon as N devices answered. JSON is\n"
    "always an array, [] when no device answered (exit 3). The devices heard\n"
    "are recorded in the inventory (see tervanectl inventory --help).\n";

const char kSetHelp[] =
    "usage: tervanectl set MAC [ip=A] [mask=A] [gateway=A] [name=N] [channel=C]\n"
    "                      [dhcp=0|1] [reboot=0|1] [--verify] [--password P]\n"
    "                      [--wait SECONDS] [--interface NAME]... [--source-port N]\n"
    "                      [--retries N] [--inventory FILE]\n"
    "\n"
    "Finds the device with that MAC, changes the given settings and sends them\n"
    "to it, then waits for its acknowledgement (each step waits up to --wait,\n"
    "default 2 seconds). Values pass the same checks as in Tervane's grid: an\n"
    "address is four numbers from 0 to 255, a name has 1 to 32 characters, a\n"
    "channel is Auto or 1 to 11, and no value may contain '$'; a value the\n"
    "checks refuse is a usage error, before anything is sent. Changing an\n"
    "address turns DHCP off unless dhcp= is given too. reboot defaults to 1;\n"
    "at least one field is needed: to restart a device without changing a\n"
    "setting, give reboot=1. --verify discovers again after the\n"
    "acknowledgement and compares. The push, with each field's old and new value\n"
    "and its outcome, is recorded in the inventory (see tervanectl history).\n"
    "\n";

const char kDoctorHelp[] =
    "usage: tervanectl doctor [--source-port N] [--interface NAME]... [--password P]\n"
    "                         [--wait SECONDS] [--retries N]\n"
    "\n"
    "Checks what commonly keeps the devices' replies away from this host and\n"
    "prints one line per check with its verdict and the fix: usable interfaces,\n"
    "reverse-path filtering, the firewall (where its rules may be read), the\n"
    "socket and the receive-buffer cap. Exits 1 when a check found a problem.\n"
    "--source-port N checks for replies to that port, --interface NAME only the\n"
    "interfaces named; --password, --wait and --retries are taken as by every\n"
    "command and change nothing here.\n"
    "\n";

// Takes only the shared options, with format, count and inventory allowed, then probes for the
// wait and records what answered before printing it. With no answer, the exit status is the socket
// code when a send failed and not found otherwise, so a script can tell a broken socket from a
// silent segment.
int Discover(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowFormat = c.allowCount = c.allowInventory = true;
  ArgCursor a(args);
  while (a.Next()) {
    std::string error;
    if (a.IsHelp()) {
      std::cout << kDiscoverHelp << kInventoryOptionHelp << "\n" << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    // A bare word becomes an error message here and is reported through the same Complain as an
    // option that TakeOption refused.
    if (!a.IsOption()) error = UnexpectedArgument(a.Name());
    if (!error.empty() || !TakeOption(a, c, error))
      return Complain(kExitUsage, error + " (see tervanectl discover --help)");
  }
  CliSession session(KeyTextsOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  // Created just before the probe it reports on, as probeSends and pushSends are in Set.
  const SendWatch sends(session);
  if (c.count > 0) {
    // With --count the discovery ends as soon as that many devices are known; without it,
    // discovery always waits the full time.
    session.Discover(c.wait, [&] { return session.Devices().size() >= static_cast<std::size_t>(c.count); });
  } else {
    session.Discover(c.wait);
  }
  RecordDiscovery(c, session.Devices());
  std::vector<DeviceRow> rows;
  for (const CAPinfo* r : session.Devices()) rows.push_back(RowOf(*r));
  if (c.format == "json") {
    std::cout << FormatJson(rows);
  } else if (c.format == "csv") {
    std::cout << FormatCsv(rows, StdoutIsTerminal());
  } else if (!rows.empty()) {
    std::cout << FormatTable(rows);
  }
  if (rows.empty()) {
    if (std::string failure = sends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
    return Complain(kExitNotFound, "no device answered (a device with another password stays silent: see --password)");
  }
  return kExitOk;
}

// Reads one MAC and any number of field=value words, mixed with options, and checks every value
// before touching the network. It then finds the device, applies the values to its record, pushes
// it and records the push. The exit status tells apart usage errors, socket failures, a device not
// found and a device that failed the push.
int Set(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowVerify = c.allowInventory = true;
  std::string mac;
  bool haveMac = false;
  std::vector<provisioning::FieldValue> values;
  ArgCursor a(args);
  while (a.Next()) {
    const std::string& word = a.Name();
    if (a.IsHelp()) {
      std::cout << kSetHelp << kInventoryOptionHelp << "\n" << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    std::string error;
    if (a.IsOption()) {
      if (!TakeOption(a, c, error)) return Complain(kExitUsage, error + " (see tervanectl set --help)");
    } else if (!haveMac) {
      if (word.empty()) return Complain(kExitUsage, "an empty MAC (see tervanectl set --help)");
      if (!DeviceTextOf("MAC", word, mac, error)) return Complain(kExitUsage, error);
      haveMac = true;
    } else {
      auto eq = word.find('=');
      // eq == 0 refuses a word such as "=5" that names no field.
      if (eq == std::string::npos || eq == 0) return Complain(kExitUsage, "expected field=value, not " + word);
      const std::string field = word.substr(0, eq);
      const int column = provisioning::SettableColumn(field);
      if (column < 0)
        return Complain(kExitUsage, "unknown setting " + field + " (" + provisioning::SettableFieldList() + ")");
      std::string value;
      if (!DeviceTextOf(field, word.substr(eq + 1), value, error)) return Complain(kExitUsage, error);
      values.push_back({column, value});
    }
  }
  if (!haveMac) return Complain(kExitUsage, "set needs the MAC of a device (see tervanectl set --help)");
  // Pushing the settings unchanged would still restart the device: say so rather than do it.
  if (values.empty())
    return Complain(kExitUsage, "set " + provisioning::Utf8FromLatin1(mac) +
                                    " names no field to change (to restart the device: tervanectl set " +
                                    provisioning::Utf8FromLatin1(mac) + " reboot=1)");
  // The values are ordered before they are checked and applied, so both steps see the same order.
  provisioning::OrderForEditing(values);
  // The rules refuse a malformed value whatever the device: nothing is sent.
  if (std::string why = provisioning::CheckValues(values); !why.empty()) return Complain(kExitUsage, "refused " + why);

  CliSession session(KeyTextsOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  const SendWatch probeSends(session);
  // Discovery stops as soon as the MAC has answered, so a device that answers early costs less
  // than the full wait.
  session.Discover(c.wait, [&] { return session.FindDiscovered(mac) != nullptr; });
  CAPinfo* record = session.FindDiscovered(mac);
  if (record == nullptr) {
    if (std::string failure = probeSends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
    return Complain(kExitNotFound, "device " + mac + " not found (" + NotFoundHint(session.Devices().size()) + ")");
  }
  // ApplyValues can still refuse a value for the record found; the command line already passed the
  // checks, so this is a device failure, not a usage error.
  if (std::string why = provisioning::ApplyValues(*record, values); !why.empty())
    return Complain(kExitDeviceFailed, "refused " + why);
  const SendWatch pushSends(session);
  // Only the record found is pushed, and its exchange is the first that PushAll returns.
  const PushExchange e = session.PushAll({record}, c.wait, c.verify).front();
  if (std::string failure = pushSends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
  // Recorded before the outcome is judged, so a push that went out is in the history whatever its
  // outcome.
  RecordPushes(c, {e});
  // An id of 0 means the push never went out; the session's last message, when there is one, says
  // why.
  if (e.id == 0) {
    const std::string why = session.Messages().empty() ? "" : ": " + session.Messages().back();
    return Complain(kExitDeviceFailed, "the settings of " + mac + " could not be sent" + why);
  }
  switch (e.outcome) {
    case PushOutcome::Acknowledged:
      std::cout << "updated " << mac << "\n";
      return kExitOk;
    case PushOutcome::Verified:
      std::cout << "verified " << mac << "\n";
      return kExitOk;
    case PushOutcome::NotVerified:
      if (e.differing.empty()) return Complain(kExitDeviceFailed, "not verified: " + mac + " did not answer again");
      // Drops as many leading characters of OutcomeText as "not verified: " has, so that phrase
      // appears only once in the message.
      return Complain(kExitDeviceFailed, "not verified: " + mac + " reports other values for " +
                                             OutcomeText(e).substr(std::string("not verified: ").size()));
    case PushOutcome::NoChallenge:
      return Complain(kExitDeviceFailed, "no challenge from " + mac + ": the device did not take the update request");
    // Every other outcome, a missing acknowledgement among them, ends with the device-failed
    // status.
    default:
      return Complain(kExitDeviceFailed, "no acknowledgement from " + mac + " in time (is the password right?)");
  }
}

// Takes only the shared options and passes just the source port and the interfaces to the host
// checks. Every finding is printed, and any Problem verdict makes the exit status device failed.
int Doctor(const std::vector<std::string>& args) {
  CommonOptions c;
  ArgCursor a(args);
  while (a.Next()) {
    std::string error;
    if (a.IsHelp()) {
      std::cout << kDoctorHelp << kExitCodeHelp;
      return kExitOk;
    }
    if (!a.IsOption()) error = UnexpectedArgument(a.Name());
    if (!error.empty() || !TakeOption(a, c, error))
      return Complain(kExitUsage, error + " (see tervanectl doctor --help)");
  }
  HostCheckOptions check;
  check.sourcePort = c.sourcePort;
  check.interfaces = c.interfaces;
  bool problem = false;
  for (const Finding& f : Diagnose(GatherHostFacts(check))) {
    std::cout << f.Line() << "\n";
    // |= records a problem and keeps going, so the findings after the first problem are still
    // printed.
    problem |= f.verdict == Verdict::Problem;
  }
  return problem ? kExitDeviceFailed : kExitOk;
}

// One entry per command. main runs commands from this table, and "help COMMAND" prints from it;
// the two flags decide which shared option texts follow the command's own help.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* help;
  bool networkOptions;   // its help lists the network options
  bool inventoryOption;  // and --inventory
};
// doctor lists neither option text, which matches its own --help output: kDoctorHelp and the exit
// codes only.
const Command kCommands[] = {
    {"discover", Discover, kDiscoverHelp, true, true},
    {"set", Set, kSetHelp, true, true},
    {"apply", ApplyCommand, kApplyHelp, true, true},
    {"assign", AssignCommand, kAssignHelp, true, true},
    {"doctor", Doctor, kDoctorHelp, false, false},
    {"inventory", InventoryCommand, kInventoryHelp, false, true},
    {"history", HistoryCommand, kHistoryHelp, false, true},
    {"watch", WatchCommand, kWatchHelp, true, true},
};

// A linear search over the eight entries; an unknown name gives null.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is dropped; the first word left is the command, and the rest go to it.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kMainHelp << kExitCodeHelp;
    return kExitUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  // --version, --help and -h count only as the first word; after a command they go to that
  // command.
  if (command == "--version") {
    std::cout << "tervanectl " << TERVANE_VERSION << "\n";
    return kExitOk;
  }
  // help alone prints the main help; "help COMMAND" prints the command's text with the same option
  // sections that "COMMAND --help" adds, chosen by the table's flags.
  if (command == "--help" || command == "-h" || (command == "help" && args.empty())) {
    std::cout << kMainHelp << kExitCodeHelp;
    return kExitOk;
  }
  if (command == "help") {
    // help takes at most one word: "help set extra" is a usage error that names extra.
    if (args.size() > 1) return Complain(kExitUsage, UnexpectedArgument(args[1]) + " (see tervanectl --help)");
    const Command* c = FindCommand(args.front());
    if (c == nullptr) return Complain(kExitUsage, "unknown command " + args.front() + " (see tervanectl --help)");
    std::cout << c->help << (c->inventoryOption ? std::string(kInventoryOptionHelp) + "\n" : "")
              << (c->networkOptions ? kNetworkOptionsHelp : "") << kExitCodeHelp;
    return kExitOk;
  }
  if (const Command* c = FindCommand(command)) return c->run(args);
  // A first word that starts with a dash and is no command is reported as an option, so
  // "tervanectl --wait 2" says unknown option.
  if (command.starts_with("-")) return Complain(kExitUsage, "unknown option " + command + " (see tervanectl --help)");
  return Complain(kExitUsage, "unknown command " + command + " (see tervanectl --help)");
}
