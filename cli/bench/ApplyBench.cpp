// tervanectl apply of a 1,000-line file to 1,000 simulated devices with
// --verify, over UDP inside a private network namespace.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "SimProcess.h"
#include "TempDir.h"

using namespace tervane::testing;

int main() {
  constexpr int kDevices = 1000;
  // --seconds 300 limits how long the simulated devices keep answering; the discovery and the
  // apply below must both finish within it.
  SimProcess sim({"--count", std::to_string(kDevices), "--seed", "21", "--seconds", "300"});
  if (!sim.started()) {
    std::printf("tervane-sim did not start\n");
    return 1;
  }
  const TempDir scratch("apply-bench");
  const std::string dir = scratch.str();
  // discover records the devices in the inventory: the scratch folder's, not the user's.
  ::setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);

  // The file: every device found, a new address, name and channel for each.
  ProcessResult listed =
      RunProcess({TERVANECTL_PATH, "discover", "--format", "csv", "--wait", "20", "--count", std::to_string(kDevices)},
                 dir, 60000);
  std::istringstream in(listed.out);
  std::string line;
  std::getline(in, line);  // the header
  std::string file = "mac,ip,name,channel\r\n";
  int lines = 0;
  while (std::getline(in, line)) {
    // The second column of each discovered row is the MAC; a row with fewer than three columns is
    // skipped.
    const auto a = line.find(','), b = line.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    file += line.substr(a + 1, b - a - 1) + ",10.20." + std::to_string(lines / 250) + "." +
            std::to_string(1 + lines % 250) + ",Bulk" + std::to_string(lines) + "," + std::to_string(1 + lines % 11) +
            "\r\n";
    ++lines;
  }
  scratch.Write("plan.csv", file);
  std::printf("apply: %d of %d devices discovered for the file\n", lines, kDevices);

  const auto start = std::chrono::steady_clock::now();
  ProcessResult applied =
      RunProcess({TERVANECTL_PATH, "apply", "plan.csv", "--verify", "--wait", "20", "--format", "csv"}, dir, 120000);
  // Only the apply run is timed; discovery and writing the file happen before start.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  int verified = 0, other = 0;
  std::istringstream results(applied.out);
  std::getline(results, line);
  while (std::getline(results, line)) {
    // After the header, a result row counts as verified when it contains ",verified", and as
    // another outcome otherwise.
    if (line.find(",verified") != std::string::npos) {
      ++verified;
    } else {
      ++other;
    }
  }
  std::printf("apply --verify of %d lines: exit %d, %d verified, %d other results, total %.0f ms, %.2f ms per device\n",
              lines, applied.exitCode, verified, other, ms, lines ? ms / lines : 0.0);
  std::printf("apply: %d acknowledgements in the simulator's log\n", sim.CountLog("ack "));
  return 0;
}
