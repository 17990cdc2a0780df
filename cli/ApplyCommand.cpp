// tervanectl apply: the settings of a CSV file, one device per line.
#include <iostream>

#include "ApplyPlan.h"
#include "BoundedFile.h"
#include "BulkPush.h"
#include "Commands.h"
#include "StoreCommands.h"

namespace tervane::cli {

// The command's help, printed by --help together with the inventory, network and exit-code help.
const char kApplyHelp[] =
    "usage: tervanectl apply FILE.csv [--dry-run] [--force] [--verify]\n"
    "                        [--format table|json|csv] [--password P] [--wait SECONDS]\n"
    "                        [--inventory FILE]\n"
    "\n"
    "Applies a CSV file (UTF-8, RFC 4180) of device settings: a header line,\n"
    "then one device per line (a line of empty cells is skipped). The mac\n"
    "column is required; ip, mask, gateway, name, channel, dhcp and reboot may\n"
    "follow in any order. An empty cell keeps that value; other columns (type,\n"
    "ssid, ...) are ignored, so the output of 'discover --format csv' can be\n"
    "edited and applied. Values pass the same checks as in Tervane's grid. A\n"
    "line whose values equal what the device reports is not sent (nor is the\n"
    "device restarted). One discovery, one push to the devices that change,\n"
    "then the acknowledgements (each step waits up to --wait, default 2\n"
    "seconds). The file is read whole, up to 16 MiB.\n"
    "\n"
    "Prints one result per file line: ok, verified, unchanged, refused:\n"
    "<message>, not found, no answer, or not verified: <fields>. Each push that\n"
    "went out is recorded in the inventory with its outcome (see tervanectl\n"
    "history).\n"
    "  --dry-run   print what would be sent; send nothing but the probe\n"
    "  --force     send the lines that change nothing too (with their reboot)\n"
    "  --verify    discover again after the acknowledgements and compare\n"
    "  --format    the output format of the results (default table)\n"
    "\n";

// Returns 2 on a usage or file error, 4 when nothing could be sent and 3 when no device answered.
// Otherwise it returns ExitCodeOf the results. Results are printed before the not-found and
// send-failure exits, so each file line still gets its row.
int ApplyCommand(const std::vector<std::string>& args) {
  CommonOptions c;
  // Every optional command option is enabled here; an unlisted one such as --count is refused as
  // unknown.
  c.allowFormat = c.allowVerify = c.allowDryRun = c.allowForce = c.allowInventory = true;
  std::string file;
  bool haveFile = false;
  ArgCursor a(args);
  // The first non-option word is the file; a second is refused. A word after "--" counts as a file
  // name even when it starts with '-'.
  while (a.Next()) {
    if (a.IsHelp()) {
      std::cout << kApplyHelp << kInventoryOptionHelp << "\n" << kNetworkOptionsHelp << kExitCodeHelp;
      return kExitOk;
    }
    std::string error;
    if (a.IsOption()) {
      if (!TakeOption(a, c, error)) return Complain(kExitUsage, error + " (see tervanectl apply --help)");
    } else if (!haveFile) {
      file = a.Name();
      haveFile = true;
    } else {
      return Complain(kExitUsage,
                      UnexpectedArgument(a.Name()) + " (apply takes one file; see tervanectl apply --help)");
    }
  }
  if (!haveFile) return Complain(kExitUsage, "apply needs a CSV file (see tervanectl apply --help)");

  // A folder, a FIFO, a device or a file past the cap is refused before it is read.
  const BoundedRead read = ReadBoundedFile(file, provisioning::kMaxApplyFileBytes);
  // An unreadable file, or one over the byte cap, is a usage error (2), not a socket one.
  if (!read) return Complain(kExitUsage, "cannot read " + file + ": " + read.error);
  std::vector<provisioning::ApplyLine> lines;
  provisioning::CsvError error;
  // Any CSV error stops the command before a socket is opened, naming the file line it was found
  // on.
  if (!provisioning::ReadApplyFile(*read.bytes, lines, error))
    return Complain(kExitUsage, file + ": line " + std::to_string(error.line) + ": " + error.message);

  std::vector<PushItem> items;
  for (auto& line : lines) {
    PushItem item;
    // The file line number travels with the item, so the results can name the line even when blank
    // lines were skipped.
    item.line = line.line;
    item.mac = line.mac;
    // Checked against its device once found: a value equal to the device's
    // own text stands, even one the checks would refuse as a new value.
    item.values = std::move(line.values);
    items.push_back(std::move(item));
  }

  CliSession session(KeyTextsOf(c), SessionOptions(c));
  int code = kExitOk;
  if (!OpenSession(session, code)) return code;
  // Taken before discovery, so a probe that could not go out is caught even when no push follows.
  const SendWatch sends(session);
  // An empty file sends no probe. Every result list is then empty and the exit code is 0.
  if (!items.empty()) DiscoverItems(session, items, c.wait);
  const bool nobody = !items.empty() && session.Devices().empty();
  if (nobody) {
    // When no device answered and nothing could be sent, the socket is the cause: exit 4, before
    // any result is printed.
    if (std::string failure = sends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
  }
  // With no device discovered, every pending item ends NotFound here, so the results below still
  // list each line.
  EditAndPush(session, items, c);
  std::cout << FormatResults(items, c.format, true) << std::flush;
  if (std::string failure = sends.Failure(); !failure.empty()) return Complain(kExitSocket, failure);
  // Exit 3 wins over ExitCodeOf once the results are printed.
  if (nobody)
    return Complain(kExitNotFound, "no device answered (a device with another password stays silent: see --password)");
  code = ExitCodeOf(items);
  // The hint tells how many devices did answer, e.g. "4 devices answered; ...".
  if (code == kExitNotFound) Complain(code, NotFoundHint(session.Devices().size()));
  return code;
}

}  // namespace tervane::cli
