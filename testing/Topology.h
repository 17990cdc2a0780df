#pragma once
// Two segments behind two interfaces, inside the test's private network
// namespace (scripts/netns-topology): segment A behind va0 (10.81.1.0/24, the
// default route), segment B behind vb0 (10.81.2.0/24), and on segment B a
// third namespace C whose address 192.168.77.5 lies outside both subnets.
// Each namespace runs its own simulator.

#include <memory>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "SimProcess.h"
#include "TempDir.h"

namespace tervane::testing {

class Topology {
 public:
  Topology();
  ~Topology();
  Topology(const Topology&) = delete;
  Topology& operator=(const Topology&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  // Starts a simulator inside namespace 'a', 'b' or 'c' serving the devices
  // of `devicesText` (the simulator's devices file).
  std::unique_ptr<SimProcess> StartSim(char space, const std::string& devicesText);

  // Runs argv as an ordinary user: no root, no capability over the network
  // (setpriv to nobody where this process may change its user, otherwise a
  // user namespace of its own, which holds no rights over this network).
  static ProcessResult RunAsOrdinaryUser(std::vector<std::string> argv, int timeoutMs = 30000);

 private:
  TempDir dir_{"topology"};
  bool ready_ = false;
  std::string error_;
};

}  // namespace tervane::testing
