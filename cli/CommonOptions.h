#pragma once
// What every tervanectl command shares: its exit codes, the common options
// and the way messages are written.

#include <cstdint>
#include <string>
#include <vector>

#include "CliSession.h"

namespace tervane::cli {

// The same for every command; scripts rely on them.
enum ExitCode : int {
  kExitOk = 0,
  kExitDeviceFailed = 1,  // a device refused a value, sent no acknowledgement or was not verified
  kExitUsage = 2,         // a wrong command line, or an input file that cannot be read (the line named)
  kExitNotFound = 3,      // no device answered, or a named device was not found
  kExitSocket = 4,        // the socket could not be opened or used
};

// The exit codes as the help texts list them.
extern const char kExitCodeHelp[];

struct CommonOptions {
  CliSession::Duration wait{2000};
  bool havePassword = false;
  std::string password;
  // Options a command accepts besides --password and --wait.
  bool allowFormat = false, allowVerify = false, allowDryRun = false, allowCount = false;
  std::string format = "table";
  bool verify = false;
  bool dryRun = false;
  int count = 0;  // 0: wait the whole --wait
  // Where and how the probe goes: every command that talks to devices takes them.
  std::vector<std::string> interfaces;  // none: every usable interface
  std::uint16_t sourcePort = 0;         // 0: any port
  int retries = 0;
  // The inventory file (--inventory FILE) of a command that touches the
  // inventory; empty: the user's.
  bool allowInventory = false;
  std::string inventory;
};

// The network options as the help texts list them.
extern const char kNetworkOptionsHelp[];

// The session options the command line chose.
CliSession::Options SessionOptions(const CommonOptions& c);

// Takes the option at args[i] (and its value) into `c`. False with a message
// in `error` for an unknown option or a bad value.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, CommonOptions& c, std::string& error);

// The key text of --password, or of config.xml in the working directory.
std::string KeyTextOf(const CommonOptions& c);

// Writes "tervanectl: message" to standard error and returns the code.
int Complain(int code, const std::string& message);

// A command-line value (UTF-8) as device text, or a message naming `field`.
bool DeviceTextOf(const std::string& field, const std::string& utf8, std::string& latin1, std::string& error);

// Opens the session's socket, or says why (exit 4).
bool OpenSession(CliSession& session, int& exitCode);

}  // namespace tervane::cli
