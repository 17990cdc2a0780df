// tervanectl assign: consecutive addresses for the devices named.
#include <iostream>

#include "AddressPlan.h"
#include "BulkPush.h"
#include "CAPinfo.h"
#include "Commands.h"
#include "DeviceColumns.h"
#include "DeviceText.h"
#include "MacText.h"
#include "OutputText.h"
#include "StoreCommands.h"

namespace tervane::cli {

// The command's help, printed by --help together with the inventory, network and exit-code help.
const char kAssignHelp[] =
    "usage: tervanectl assign FIRST-ADDRESS [--mask M] [--gateway G] [--dry-run]\n"
    "                         [--force] [--verify] [--password P] [--wait SECONDS]\n"
    "                         [--inventory FILE] MAC...\n"
    "\n"
    "Gives the devices named consecutive addresses from FIRST-ADDRESS, in the\n"
    "order given, passing over every address that a discovered device or one of\n"
    "this host's interfaces uses, the gateway, and the network and broadcast\n"
    "addresses of the mask. Discovers for the whole --wait (default 2 seconds),\n"
    "prints the plan (MAC, old address, new address, addresses skipped), then\n"
    "pushes it as apply does and prints one result per device. DHCP is turned\n"
    "off, as for an address typed in the grid. A device that keeps its address\n"
    "(and mask and gateway) is unchanged and not sent. A MAC may be named once.\n"
    "Each push that went out is recorded in the inventory with its outcome.\n"
    "  --mask M      the mask to set as well (default: each device keeps its own)\n"
    "  --gateway G   the gateway to set as well\n"
    "  --dry-run     print the plan only; send nothing but the probe\n"
    "  --force       send the devices that keep their settings too\n"
    "  --verify      discover again after the acknowledgements and compare\n"
    "\n";

// Parses a first address and MACs, discovers for the whole wait, and plans one new address per
// found MAC. It prints the plan table, then pushes through EditAndPush and prints a result table.
// The exit codes are 2 for usage or planning errors, 3 when nobody or a named MAC is missing, 4
// for send failures, and otherwise ExitCodeOf.
int AssignCommand(const std::vector<std::string>& args) {
  CommonOptions c;
  // No --format here: the plan and the results are always tables.
  c.allowVerify = c.allowDryRun = c.allowForce = c.allowInventory = true;
  std::string first, mask, gateway;
  std::vector<std::string> macs;
  ArgCursor arg(args);
  while (arg.Next()) {
    const std::string& a = arg.Name();
    if (arg.IsHelp()) {
      std::cout << kAssignHelp << kInventoryOptionHelp << "\n" << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    // --mask and --gateway are taken only by this command and must parse as IPv4 when given. A
    // repeat overwrites the earlier value.
    if (arg.IsOption() && (a == "--mask" || a == "--gateway")) {
      std::string& target = a == "--mask" ? mask : gateway;
      std::string error;
      if (!arg.TakeValue(target, error)) return Complain(kExitUsage, error + " (see tervanectl assign --help)");
      if (!provisioning::ParseIpv4(target)) return Complain(kExitUsage, a + " " + target + ": not an address");
    } else if (arg.IsOption()) {
      std::string error;
      if (!TakeOption(arg, c, error)) return Complain(kExitUsage, error + " (see tervanectl assign --help)");
    } else if (first.empty()) {
      first = a;
      if (!provisioning::ParseIpv4(first)) return Complain(kExitUsage, first + ": not an address");
    } else {
      std::string mac, error;
      if (a.empty()) return Complain(kExitUsage, "an empty MAC");
      // Converts the MAC text to the devices' Latin-1, refusing text that is not UTF-8 or has a
      // character Latin-1 cannot hold.
      if (!DeviceTextOf("MAC " + a, a, mac, error)) return Complain(kExitUsage, error);
      // One device, however its MAC is written: it would get two addresses.
      for (const std::string& m : macs) {
        // SameMac compares the converted forms, so two spellings of one MAC are caught here.
        if (SameMac(m, mac)) return Complain(kExitUsage, "MAC " + a + " is named twice");
      }
      macs.push_back(mac);
    }
  }
  if (first.empty() || macs.empty())
    return Complain(kExitUsage, "assign needs a first address and at least one MAC (see tervanectl assign --help)");

  CliSession session(KeyTextsOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  // The whole wait: every device that answers may hold an address in the range.
  const SendWatch sends(session);
  // No done callback: the full wait runs, so that every device that could hold an address in the
  // range is known.
  session.Discover(c.wait);
  if (session.Devices().empty()) {
    if (std::string failure = sends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
    return Complain(kExitNotFound, "no device answered (a device with another password stays silent: see --password)");
  }

  std::vector<PushItem> items;
  std::vector<provisioning::PlanDevice> planned;
  // items follow the command-line order. planned gets an entry only for found MACs, in that same
  // order, which is what lets the loop at the plan pair them by the running index p.
  for (const std::string& mac : macs) {
    PushItem item;
    item.mac = mac;
    item.record = session.FindDiscovered(mac);
    if (item.record == nullptr) {
      item.outcome = PushItem::Outcome::NotFound;
      item.result = "not found";
    } else {
      const CAPinfo& r = *item.record;
      // Without --mask or --gateway, each device's own value goes into the plan.
      planned.push_back({r.mac, r.ip, mask.empty() ? r.mask : mask, gateway.empty() ? r.gateway : gateway});
    }
    items.push_back(std::move(item));
  }
  std::vector<provisioning::TakenAddress> taken;
  // Every discovered address is taken, paired with its device's MAC. The host's own addresses are
  // added with an empty MAC.
  for (const CAPinfo* r : session.Devices()) taken.push_back({r->ip, r->mac});
  for (const std::string& a : provisioning::HostAddresses()) taken.push_back({a, ""});

  std::vector<provisioning::PlannedAddress> plan;
  std::string error;
  // A plan that cannot be made stops the command before anything is pushed, with exit 2.
  if (!provisioning::PlanAddresses(first, planned, taken, plan, error)) return Complain(kExitUsage, error);

  std::vector<std::vector<std::string>> rows;
  std::size_t p = 0;
  for (PushItem& item : items) {
    if (item.record == nullptr) {
      rows.push_back({item.mac, "-", "-", "not found"});
      continue;
    }
    // p advances only for found items, matching the order planned was filled in.
    const provisioning::PlannedAddress& a = plan[p++];
    std::string skipped;
    for (const std::string& s : a.skipped) skipped += (skipped.empty() ? "" : " ") + s;
    rows.push_back({a.mac, a.oldAddress, a.newAddress, skipped.empty() ? "-" : skipped});
    // These values go through the same edit rule as apply's file lines: one that leaves address,
    // mask and gateway as they are is "unchanged" and not sent.
    item.values.push_back({kColIp, a.newAddress});
    if (!mask.empty()) item.values.push_back({kColMask, mask});
    if (!gateway.empty()) item.values.push_back({kColGateway, gateway});
    // The address given is a fixed one, also where it is the device's own already.
    if (item.record->dhcp == "1") item.values.push_back({kColDhcp, "0"});
  }
  // The plan is printed before the push, dry run included.
  std::cout << FormatTextTable({"MAC", "OLD", "NEW", "SKIPPED"}, rows) << "\n" << std::flush;
  // Not-found items are already settled, so EditAndPush skips them and keeps their "not found".
  EditAndPush(session, items, c);
  // No line column, since the MACs came from the command line.
  std::cout << FormatResults(items, "table", false) << std::flush;
  if (std::string failure = sends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
  code = ExitCodeOf(items);
  // The hint is printed only for exit 3, telling how many devices did answer.
  if (code == kExitNotFound) Complain(code, NotFoundHint(session.Devices().size()));
  return code;
}

}  // namespace tervane::cli
