/*
 * Runs a dbus-daemon, and with withKeyring a gnome-keyring-daemon on it, as child processes whose
 * home, XDG and runtime folders all lie under the given folder. Spawn connects their standard
 * streams to pipes or /dev/null, ReadLine takes the address the bus daemon prints, and Start then
 * asks the bus with dbus-send until the Secret Service name has an owner. The destructor
 * terminates the keyring daemon before the bus it was given, and UseForThisProcess copies the
 * address into this process's environment.
 */
#include "PrivateSessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "RunProcess.h"

extern char** environ;

namespace tervane::testing {
namespace {

// Both ends are close-on-exec, so a spawned child keeps only the end dup2'ed onto its standard
// stream; when pipe2 fails both stay -1, and the destructor closes only the ends still open.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Starts `argv` with `env`, its standard input from `in` and output to `out` (-1: /dev/null).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out) {
  // Standard error always goes to /dev/null, so a daemon's own reason for failing is not kept.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The char pointers point into the strings of argv and env, which live until the spawn call
  // returns; posix_spawnp looks args[0] up on PATH.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The first line `fd` gives within `ms`, without its end.
std::string ReadLine(int fd, int ms) {
  std::string line;
  // Each poll waits only for the time still left, so the whole read is bounded by ms; a timeout,
  // end of file or read error gives an empty string, and bytes after the first newline are
  // dropped.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return {};
    line.append(buf, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

void End(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // Reset so that a second End on the same pid does nothing.
  pid = -1;
}

}  // namespace

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::Start(const std::string& folder, bool withKeyring,
                                                            std::string& why) {
  std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
  const std::string home = folder + "/home";
  const std::string runtime = folder + "/run";
  // A mkdir failure, such as an existing folder, is ignored here.
  for (const std::string& d : {home, runtime}) ::mkdir(d.c_str(), 0700);
  const char* path = std::getenv("PATH");
  // The daemons get only these variables; PATH falls back to a fixed list when this process has
  // none.
  const std::vector<std::string> env{
      "HOME=" + home,
      "XDG_DATA_HOME=" + home + "/.local/share",
      "XDG_CONFIG_HOME=" + home + "/.config",
      "XDG_CACHE_HOME=" + home + "/.cache",
      "XDG_RUNTIME_DIR=" + runtime,
      std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
  };

  // No <servicedir>: nothing is started on demand with the user's own folders.
  const std::string config = folder + "/session.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n  <type>session</type>\n"
                           "  <listen>unix:path="
                        << folder
                        << "/bus</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
                           "</busconfig>\n";
  {
    Pipe out;
    // With --print-address=1 the daemon writes its address to standard output, which is the write
    // end of the pipe.
    bus->bus_ = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, env, -1, out.write);
    if (bus->bus_ < 0) {
      why = "dbus-daemon cannot be started";
      return nullptr;
    }
    ::close(out.write);
    out.write = -1;
    bus->address_ = ReadLine(out.read, 10000);
  }
  if (bus->address_.empty()) {
    why = "dbus-daemon gave no address";
    return nullptr;
  }
  // Without a keyring the bus is returned with keyring_ still -1.
  if (!withKeyring) return bus;

  std::vector<std::string> keyringEnv = env;
  keyringEnv.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus->address_);
  {
    Pipe in;
    // Its standard input is the read end; the write end closes when in leaves scope, which gives
    // the daemon the end of input it reads the password to.
    bus->keyring_ =
        Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, keyringEnv, in.read, -1);
    if (bus->keyring_ < 0) {
      // Returning null destroys bus, and its destructor terminates the dbus-daemon already
      // running.
      why = "gnome-keyring-daemon cannot be started";
      return nullptr;
    }
    // The password of the login keyring it makes and unlocks; it reads to the end of its input.
    const char password[] = "test keyring";
    if (::write(in.write, password, sizeof password - 1) < 0) {
      why = "gnome-keyring-daemon took no password";
      return nullptr;
    }
  }
  // The Secret Service answers once the daemon owns its name on the bus.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Each round runs dbus-send once: a failed call ends Start, a reply with boolean true returns
  // the bus, and a keyring daemon found exited by WNOHANG ends the wait early; otherwise it sleeps
  // 50 ms, so there are no more than about 300 rounds.
  while (std::chrono::steady_clock::now() < until) {
    const ProcessResult owner =
        RunProcess({"/usr/bin/dbus-send", "--bus=" + bus->address_, "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    if (owner.exitCode != 0) {
      why = "dbus-send cannot ask the bus: " + owner.err;
      return nullptr;
    }
    if (owner.out.find("boolean true") != std::string::npos) return bus;
    int status = 0;
    if (::waitpid(bus->keyring_, &status, WNOHANG) == bus->keyring_) {
      // Already reaped by waitpid, so the destructor must neither signal nor wait on it.
      bus->keyring_ = -1;
      why = "gnome-keyring-daemon ended at once";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "no Secret Service on the bus after 15 seconds";
  return nullptr;
}

PrivateSessionBus::~PrivateSessionBus() {
  // The keyring daemon ends first, while the bus it was given is still running.
  End(keyring_);
  End(bus_);
}

void PrivateSessionBus::UseForThisProcess() const {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"}) {
    ::unsetenv(desktop);
  }
}

}  // namespace tervane::testing
