/*
 * Runs the simulator in a forked child with its log in a private temporary folder, and uses that
 * log as the only channel back: readiness and later events are found by counting log lines that
 * contain a text. WaitForLog also reaps a child that has exited and records that in exited_, so
 * the destructor neither signals nor waits for it again.
 */
#include "SimProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "WaitUntil.h"

namespace tervane::testing {

std::string SimProcess::SimulatorPath() {
  // TERVANE_SIM overrides the built-in path; Topology::StartSim sets it to a wrapper script.
  if (const char* env = std::getenv("TERVANE_SIM")) return env;
  return TERVANE_SIM_PATH;
}

SimProcess::SimProcess(const std::vector<std::string>& args, int readyTimeoutMs) {
  logPath_ = dir_.file("sim.log");

  std::vector<std::string> argv{SimulatorPath(), "--log", logPath_};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  if (pid_ < 0) return;
  // False when no line containing ready appeared in time, including when the child ended first.
  started_ = WaitForLog("ready", readyTimeoutMs);
}

SimProcess::~SimProcess() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> SimProcess::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream in(logPath_);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

int SimProcess::CountLog(const std::string& text) const {
  int n = 0;
  // A line counts once however often text occurs in it; the whole file is read again on every
  // call.
  for (const auto& line : LogLines()) n += line.find(text) != std::string::npos;
  return n;
}

bool SimProcess::WaitForLog(const std::string& text, int timeoutMs, int count) const {
  // A simulator that has ended writes no more lines: stop waiting then.
  WaitUntil(
      [&] {
        if (CountLog(text) >= count) return true;
        if (!exited_ && pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
        return exited_;
      },
      timeoutMs);
  return CountLog(text) >= count;
}

}  // namespace tervane::testing
