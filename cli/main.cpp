// tervanectl: Tervane's device protocol for scripts and terminals.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BlowfishCipher.h"
#include "CConfig.h"
#include "CliSession.h"
#include "DeviceFormat.h"
#include "DeviceColumns.h"
#include "Doctor.h"
#include "EditRules.h"
#include "NetInterfaces.h"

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
    "  doctor     check what could keep the devices' replies away\n"
    "\n"
    "'tervanectl COMMAND --help' tells more. The password is the one in\n"
    "config.xml of the working directory unless --password is given.\n";

const char kNetworkOptions[] =
    "\n"
    "  --interface NAME   probe through this interface only (repeatable; default:\n"
    "                     every interface that is up, IPv4 and broadcast-capable)\n"
    "  --source-port N    send from UDP port N, so that a firewall rule can let the\n"
    "                     replies in (default: any port)\n"
    "  --retries N        probe N more times, for lossy links (default 0; a probe\n"
    "                     is repeated anyway when the kernel reports lost replies)\n";

const char kDiscoverHelp[] =
    "usage: tervanectl discover [--wait SECONDS] [--format table|json|csv] [--password P]\n"
    "                           [--interface NAME]... [--source-port N] [--retries N]\n"
    "\n"
    "Sends the discovery probe through each interface and prints one row per\n"
    "device that answered within the wait (default 2 seconds): type, MAC, IP,\n"
    "mask, gateway, name, SSID, channel, DHCP and the interface it answered on.\n"
    "Exits 1 when no device answered.\n";

const char kDoctorHelp[] =
    "usage: tervanectl doctor [--source-port N]\n"
    "\n"
    "Checks what commonly keeps the devices' replies away from this host and\n"
    "prints one line per check with its verdict and the fix: usable interfaces,\n"
    "reverse-path filtering, the firewall (where its rules may be read), the\n"
    "socket and the receive-buffer cap. Exits 1 when a check found a problem.\n";

const char kSetHelp[] =
    "usage: tervanectl set MAC [ip=A] [mask=A] [gateway=A] [name=N] [channel=C]\n"
    "                      [dhcp=0|1] [reboot=0|1] [--password P] [--wait SECONDS]\n"
    "                      [--interface NAME]... [--source-port N] [--retries N]\n"
    "\n"
    "Finds the device with that MAC, changes the given settings and sends them\n"
    "to it, then waits for its acknowledgement (each step waits up to --wait,\n"
    "default 2 seconds). Values pass the same checks as in Tervane's grid: an\n"
    "address is four numbers from 0 to 255, a name has 1 to 32 characters, a\n"
    "channel is Auto or 1 to 11, and no value may contain '$'. Changing an\n"
    "address turns DHCP off unless dhcp= is given too. reboot defaults to 1.\n"
    "Exits 0 when the device acknowledged, 1 when something failed.\n";

int Usage(const std::string& message) {
  std::cerr << "tervanectl: " << message << "\n";
  return 2;
}

int Failure(const std::string& message) {
  std::cerr << "tervanectl: " << message << "\n";
  return 1;
}

bool ParseSeconds(const std::string& text, CliSession::Duration& out) {
  char* end = nullptr;
  errno = 0;
  double s = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(s) || s < 0 || s > 3600) return false;
  out = CliSession::Duration(static_cast<long>(s * 1000));
  return true;
}

struct Common {
  CliSession::Duration wait{2000};
  bool havePassword = false;
  std::string password;
  std::string format = "table";
  std::vector<std::string> interfaces;
  std::uint16_t sourcePort = 0;
  int retries = 0;
};

bool ParseNumber(const std::string& text, long min, long max, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// Takes the options every command knows; returns false with a message.
bool TakeOption(std::vector<std::string>& args, std::size_t& i, Common& c, bool allowFormat, std::string& error) {
  const std::string a = args[i];
  auto value = [&]() -> const std::string* {
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return nullptr;
    }
    return &args[++i];
  };
  if (a == "--wait") {
    const std::string* v = value();
    if (!v) return false;
    if (!ParseSeconds(*v, c.wait)) {
      error = "--wait needs a number of seconds from 0 to 3600";
      return false;
    }
    return true;
  }
  if (a == "--password") {
    const std::string* v = value();
    if (!v) return false;
    c.havePassword = true;
    c.password = *v;
    return true;
  }
  if (a == "--format" && allowFormat) {
    const std::string* v = value();
    if (!v) return false;
    if (*v != "table" && *v != "json" && *v != "csv") {
      error = "--format is table, json or csv";
      return false;
    }
    c.format = *v;
    return true;
  }
  if (a == "--interface") {
    const std::string* v = value();
    if (!v) return false;
    std::vector<std::string> unknown;
    SelectInterfaces(AllInterfaces(), {*v}, &unknown);
    if (!unknown.empty()) {
      error = "unknown interface " + *v + " (this host has:";
      for (const NetInterface& i : AllInterfaces()) error += " " + i.name;
      error += ")";
      return false;
    }
    c.interfaces.push_back(*v);
    return true;
  }
  if (a == "--source-port") {
    const std::string* v = value();
    if (!v) return false;
    long n = 0;
    if (!ParseNumber(*v, 1, 65535, n)) {
      error = "--source-port needs a port from 1 to 65535";
      return false;
    }
    c.sourcePort = static_cast<std::uint16_t>(n);
    return true;
  }
  if (a == "--retries") {
    const std::string* v = value();
    if (!v) return false;
    long n = 0;
    if (!ParseNumber(*v, 0, 20, n)) {
      error = "--retries needs a number from 0 to 20";
      return false;
    }
    c.retries = static_cast<int>(n);
    return true;
  }
  error = "unknown option " + a;
  return false;
}

std::string KeyTextOf(const Common& c) {
  if (c.havePassword) return BuildKeyText(c.password);
  CConfig config;  // config.xml of the working directory, or the defaults
  return config.keyText;
}

int Discover(std::vector<std::string> args) {
  Common c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kDiscoverHelp << kNetworkOptions;
      return 0;
    }
    std::string error;
    if (!TakeOption(args, i, c, true, error)) return Usage(error + " (see tervanectl discover --help)");
  }
  CliSession session(KeyTextOf(c), CliSession::Options{c.interfaces, c.sourcePort, c.retries});
  std::string error;
  if (!session.Open(error)) return Failure(error);
  session.Discover(c.wait);
  if (session.Devices().empty()) return Failure("no device answered");
  std::vector<DeviceRow> rows;
  for (const CAPinfo* r : session.Devices()) rows.push_back(RowOf(*r));
  if (c.format == "json") {
    std::cout << FormatJson(rows);
  } else if (c.format == "csv") {
    std::cout << FormatCsv(rows);
  } else {
    std::cout << FormatTable(rows);
  }
  return 0;
}

// Applies one field=value to the record by the grid's rules, strictly:
// every refusal says why.
bool ApplyField(CAPinfo& r, const std::string& field, const std::string& value, std::string& error) {
  const int column = ColumnOfField(field);
  if (column < 0 || column == kColType || column == kColMac || column == kColSsid) {
    error = "unknown setting " + field + " (ip, mask, gateway, name, channel, dhcp, reboot)";
    return false;
  }
  const EditResult result = ApplyEdit(r, column, value, CellText(r, column), EditMode::Strict);
  if (!result.stored) error = field + "=" + value + " refused: " + result.message;
  return result.stored;
}

int Set(std::vector<std::string> args) {
  Common c;
  std::string mac;
  std::vector<std::pair<std::string, std::string>> fields;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kSetHelp << kNetworkOptions;
      return 0;
    }
    if (a.rfind("--", 0) == 0) {
      std::string error;
      if (!TakeOption(args, i, c, false, error)) return Usage(error + " (see tervanectl set --help)");
    } else if (mac.empty()) {
      mac = a;
    } else {
      auto eq = a.find('=');
      if (eq == std::string::npos || eq == 0) return Usage("expected field=value, not " + a);
      fields.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    }
  }
  if (mac.empty()) return Usage("set needs the MAC of a device (see tervanectl set --help)");

  CliSession session(KeyTextOf(c), CliSession::Options{c.interfaces, c.sourcePort, c.retries});
  std::string error;
  if (!session.Open(error)) return Failure(error);
  session.Discover(c.wait, [&] { return session.Find(mac) != nullptr; });
  CAPinfo* record = session.Find(mac);
  if (record == nullptr || !record->shown) return Failure("device " + mac + " not found");

  // DHCP and Reboot go last, so that a dhcp= given wins over the rule that
  // a changed address turns DHCP off.
  std::stable_partition(fields.begin(), fields.end(),
                        [](const auto& f) { return f.first != "dhcp" && f.first != "reboot"; });
  for (const auto& [field, value] : fields) {
    if (!ApplyField(*record, field, value, error)) return Failure(error);
  }

  switch (session.Push(*record, c.wait)) {
    case CliSession::PushResult::Acknowledged:
      std::cout << "updated " << mac << "\n";
      return 0;
    case CliSession::PushResult::NoChallenge:
      return Failure("no challenge from " + mac + ": the device did not take the update request");
    case CliSession::PushResult::NoAcknowledgement:
      return Failure("no acknowledgement from " + mac + " in time (is the password right?)");
    case CliSession::PushResult::NotSent:
      break;
  }
  return Failure("the settings of " + mac + " could not be sent");
}

int Doctor(std::vector<std::string> args) {
  Common c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kDoctorHelp;
      return 0;
    }
    if (args[i] != "--source-port") return Usage("unknown option " + args[i] + " (see tervanectl doctor --help)");
    std::string error;
    if (!TakeOption(args, i, c, false, error)) return Usage(error + " (see tervanectl doctor --help)");
  }
  bool problem = false;
  for (const Finding& f : Diagnose(GatherHostFacts(c.sourcePort))) {
    std::cout << f.Line() << "\n";
    problem |= f.verdict == Verdict::Problem;
  }
  return problem ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kMainHelp;
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kMainHelp;
    return 0;
  }
  if (command == "discover") return Discover(args);
  if (command == "set") return Set(args);
  if (command == "doctor") return Doctor(args);
  return Usage("unknown command " + command + " (see tervanectl --help)");
}
