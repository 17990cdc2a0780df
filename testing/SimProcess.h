#pragma once
// Starts tervane-sim as a child process for a test and reads its event log.
// Tests that use it run inside a private network namespace.

#include <sys/types.h>

#include <string>
#include <vector>

#include "TempDir.h"

namespace tervane::testing {

class SimProcess {
 public:
  // Starts the simulator with `args` (besides --log) and waits until it is
  // listening. started() tells whether that worked.
  explicit SimProcess(const std::vector<std::string>& args, int readyTimeoutMs = 10000);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool started() const { return started_; }
  std::vector<std::string> LogLines() const;
  // Waits until a log line contains `text` (`count` such lines in all).
  bool WaitForLog(const std::string& text, int timeoutMs = 5000, int count = 1) const;
  int CountLog(const std::string& text) const;
  const std::string& logPath() const { return logPath_; }

  // A file in the process's scratch folder.
  std::string ScratchFile(const std::string& name) const { return dir_.file(name); }

  static std::string SimulatorPath();

 private:
  pid_t pid_ = -1;
  mutable bool exited_ = false;  // reaped by WaitForLog
  bool started_ = false;
  TempDir dir_{"sim"};
  std::string logPath_;
};

}  // namespace tervane::testing
