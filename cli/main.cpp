// tervanectl: Tervane's device protocol for scripts and terminals.
#include <iostream>
#include <string>
#include <vector>

#include "ApplyPlan.h"
#include "CliSession.h"
#include "Commands.h"
#include "CommonOptions.h"
#include "DeviceFormat.h"
#include "Doctor.h"
#include "StoreCommands.h"

using namespace tervane;
using namespace tervane::cli;

namespace {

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
    "Every command that talks to devices takes --password P and --wait SECONDS.\n"
    "'tervanectl COMMAND --help' tells more. The password is the one in\n"
    "config.xml of the working directory unless --password is given. Values on\n"
    "the command line are UTF-8 text; the devices hold Latin-1.\n"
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
    "                      [--retries N]\n"
    "\n"
    "Finds the device with that MAC, changes the given settings and sends them\n"
    "to it, then waits for its acknowledgement (each step waits up to --wait,\n"
    "default 2 seconds). Values pass the same checks as in Tervane's grid: an\n"
    "address is four numbers from 0 to 255, a name has 1 to 32 characters, a\n"
    "channel is Auto or 1 to 11, and no value may contain '$'; a value the\n"
    "checks refuse is a usage error, before anything is sent. Changing an\n"
    "address turns DHCP off unless dhcp= is given too. reboot defaults to 1.\n"
    "--verify discovers again after the acknowledgement and compares.\n"
    "\n";

const char kDoctorHelp[] =
    "usage: tervanectl doctor [--source-port N]\n"
    "\n"
    "Checks what commonly keeps the devices' replies away from this host and\n"
    "prints one line per check with its verdict and the fix: usable interfaces,\n"
    "reverse-path filtering, the firewall (where its rules may be read), the\n"
    "socket and the receive-buffer cap. Exits 1 when a check found a problem.\n"
    "\n";

int Discover(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowFormat = c.allowCount = c.allowInventory = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kDiscoverHelp << kInventoryOptionHelp << "\n" << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    std::string error;
    if (!TakeOption(args, i, c, error)) return Complain(kExitUsage, error + " (see tervanectl discover --help)");
  }
  CliSession session(KeyTextOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  if (c.count > 0) {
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
    std::cout << FormatCsv(rows);
  } else if (!rows.empty()) {
    std::cout << FormatTable(rows);
  }
  if (rows.empty()) return Complain(kExitNotFound, "no device answered");
  return kExitOk;
}

int Set(const std::vector<std::string>& args) {
  CommonOptions c;
  c.allowVerify = true;
  std::string mac;
  bool haveMac = false;
  std::vector<provisioning::FieldValue> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kSetHelp << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    std::string error;
    if (a.rfind("--", 0) == 0) {
      if (!TakeOption(args, i, c, error)) return Complain(kExitUsage, error + " (see tervanectl set --help)");
    } else if (!haveMac) {
      if (a.empty()) return Complain(kExitUsage, "an empty MAC (see tervanectl set --help)");
      if (!DeviceTextOf("MAC", a, mac, error)) return Complain(kExitUsage, error);
      haveMac = true;
    } else {
      auto eq = a.find('=');
      if (eq == std::string::npos || eq == 0) return Complain(kExitUsage, "expected field=value, not " + a);
      const std::string field = a.substr(0, eq);
      const int column = provisioning::SettableColumn(field);
      if (column < 0)
        return Complain(kExitUsage, "unknown setting " + field + " (" + provisioning::SettableFieldList() + ")");
      std::string value;
      if (!DeviceTextOf(field, a.substr(eq + 1), value, error)) return Complain(kExitUsage, error);
      values.push_back({column, value});
    }
  }
  if (!haveMac) return Complain(kExitUsage, "set needs the MAC of a device (see tervanectl set --help)");
  provisioning::OrderForEditing(values);
  // The rules refuse a malformed value whatever the device: nothing is sent.
  if (std::string why = provisioning::CheckValues(values); !why.empty())
    return Complain(kExitUsage, "refused " + why);

  CliSession session(KeyTextOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  session.Discover(c.wait, [&] { return session.FindDiscovered(mac) != nullptr; });
  CAPinfo* record = session.FindDiscovered(mac);
  if (record == nullptr) return Complain(kExitNotFound, "device " + mac + " not found");
  if (std::string why = provisioning::ApplyValues(*record, values); !why.empty())
    return Complain(kExitDeviceFailed, "refused " + why);
  const CAPinfo sent = *record;

  switch (session.Push(*record, c.wait)) {
    case CliSession::PushResult::Acknowledged:
      break;
    case CliSession::PushResult::NoChallenge:
      return Complain(kExitDeviceFailed, "no challenge from " + mac + ": the device did not take the update request");
    case CliSession::PushResult::NoAcknowledgement:
      return Complain(kExitDeviceFailed, "no acknowledgement from " + mac + " in time (is the password right?)");
    case CliSession::PushResult::NotSent:
      return Complain(kExitDeviceFailed, "the settings of " + mac + " could not be sent");
  }
  if (c.verify) {
    session.Discover(c.wait, [&] { return record->seen != 0; });
    if (!record->seen) return Complain(kExitDeviceFailed, "not verified: " + mac + " did not answer again");
    const auto differing = provisioning::DifferingFields(sent, *record);
    if (!differing.empty()) {
      std::string fields;
      for (const std::string& f : differing) fields += (fields.empty() ? "" : ", ") + f;
      return Complain(kExitDeviceFailed, "not verified: " + mac + " reports other values for " + fields);
    }
    std::cout << "verified " << mac << "\n";
    return kExitOk;
  }
  std::cout << "updated " << mac << "\n";
  return kExitOk;
}

int Doctor(const std::vector<std::string>& args) {
  CommonOptions c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kDoctorHelp << kExitCodeHelp;
      return kExitOk;
    }
    if (args[i] != "--source-port") {
      return Complain(kExitUsage, "unknown option " + args[i] + " (see tervanectl doctor --help)");
    }
    std::string error;
    if (!TakeOption(args, i, c, error)) return Complain(kExitUsage, error + " (see tervanectl doctor --help)");
  }
  bool problem = false;
  for (const Finding& f : Diagnose(GatherHostFacts(c.sourcePort))) {
    std::cout << f.Line() << "\n";
    problem |= f.verdict == Verdict::Problem;
  }
  return problem ? kExitDeviceFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kMainHelp << kExitCodeHelp;
    return kExitUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kMainHelp << kExitCodeHelp;
    return kExitOk;
  }
  if (command == "discover") return Discover(args);
  if (command == "set") return Set(args);
  if (command == "apply") return ApplyCommand(args);
  if (command == "assign") return AssignCommand(args);
  if (command == "doctor") return Doctor(args);
  if (command == "inventory") return InventoryCommand(args);
  if (command == "history") return HistoryCommand(args);
  if (command == "watch") return WatchCommand(args);
  return Complain(kExitUsage, "unknown command " + command + " (see tervanectl --help)");
}
