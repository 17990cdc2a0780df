/*
 * Drives the netns-topology script: the constructor brings the namespaces up with a temporary
 * folder, keeping the script's error and standard output when it fails, and the destructor brings
 * them down. StartSim runs a simulator inside one namespace through a generated shell wrapper.
 */
#include "Topology.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tervane::testing {

namespace {
const std::string kScript = std::string(TERVANE_SOURCE_DIR) + "/scripts/netns-topology";
}

Topology::Topology() {
  ProcessResult up = RunProcess({kScript, "up", dir_.str()});
  ready_ = up.exitCode == 0;
  if (!ready_) error_ = up.err + up.out;
}

Topology::~Topology() { RunProcess({kScript, "down", dir_.str()}); }

std::unique_ptr<SimProcess> Topology::StartSim(char space, const std::string& devicesText) {
  const std::string real = SimProcess::SimulatorPath();
  const std::string name(1, space);
  const std::string devices = dir_.Write("devices-" + name + ".txt", devicesText);
  // SimProcess starts what TERVANE_SIM names: a wrapper that enters the namespace.
  const std::string wrapper =
      dir_.Write("sim-" + name, "#!/bin/sh\nexec " + dir_.file("in-" + name) + " " + real + " \"$@\"\n");
  ::chmod(wrapper.c_str(), 0755);
  ::setenv("TERVANE_SIM", wrapper.c_str(), 1);
  auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--devices", devices, "--seconds", "120"});
  ::unsetenv("TERVANE_SIM");
  return sim;
}

ProcessResult Topology::RunAsOrdinaryUser(std::vector<std::string> argv, int timeoutMs) {
  std::vector<std::string> prefix;
  // A trial run of true decides whether setpriv can switch to nobody here; if it cannot, the
  // program runs in a user namespace made by unshare.
  if (RunProcess({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"}).exitCode == 0) {
    prefix = {"/usr/bin/setpriv",
              "--reuid=nobody",
              "--regid=nogroup",
              "--clear-groups",
              "--inh-caps=-all",
              "--bounding-set=-all",
              "--"};
  } else {
    prefix = {"/usr/bin/unshare", "--user", "--"};
  }
  argv.insert(argv.begin(), prefix.begin(), prefix.end());
  return RunProcess(argv, "/", timeoutMs);
}

}  // namespace tervane::testing
