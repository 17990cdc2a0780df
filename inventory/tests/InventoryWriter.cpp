// A program that writes probe rounds into an inventory file, for the tests of
// programs writing at once and of a program killed in the middle of a round.
//   inventory_writer FILE PREFIX ROUNDS DEVICES
// Each round hears DEVICES devices PREFIX:000000... with the name "round N",
// so every round changes every device. Prints "begin N" before a round and
// "done N" after it; the store's notices go to standard error. Exits 1 when the
// store gave up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Inventory.h"

using namespace tervane::inventory;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: inventory_writer FILE PREFIX ROUNDS DEVICES\n");
    return 2;
  }
  const std::string prefix = argv[2];
  const int rounds = std::atoi(argv[3]), count = std::atoi(argv[4]);
  Inventory store(argv[1]);
  for (int round = 0; round < rounds && store.available(); ++round) {
    std::vector<HeardDevice> heard;
    for (int i = 0; i < count; ++i) {
      char mac[32];
      std::snprintf(mac, sizeof mac, "%s:%06d", prefix.c_str(), i);
      heard.push_back({mac, "eth0", {{"ip", "10.0.0.1"}, {"name", "round " + std::to_string(round)}}});
    }
    std::printf("begin %d\n", round);
    std::fflush(stdout);
    store.RecordRound(Clock::now(), heard);
    std::printf("done %d\n", round);
    std::fflush(stdout);
  }
  for (const std::string& n : store.TakeNotices()) std::fprintf(stderr, "%s\n", n.c_str());
  return store.available() ? 0 : 1;
}
