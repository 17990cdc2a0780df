#pragma once
// What every tervanectl command shares: its exit codes, the common options
// and the way messages are written.

#include <cstdint>
#include <optional>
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
  // The device passwords of --password and --password-file, in the order
  // given; none: the one of config.xml. Each probes the segment from a socket
  // of its own, and each device is pushed with the password it answered to.
  std::vector<std::string> passwords;
  // Options a command accepts besides --password and --wait.
  bool allowFormat = false, allowVerify = false, allowDryRun = false, allowCount = false, allowForce = false;
  std::string format = "table";
  bool verify = false;
  bool dryRun = false;
  bool force = false;  // send a line that changes nothing too
  int count = 0;       // 0: wait the whole --wait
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

// A whole number from min to max, the whole text; false for anything else.
bool ParseNumber(const std::string& text, long min, long max, long& out);

// The session options the command line chose.
CliSession::Options SessionOptions(const CommonOptions& c);

// Walks a command's arguments as GNU programs do: an option is --name VALUE
// or --name=VALUE, and "--" ends the options (what follows is a word even
// when it starts with '-').
class ArgCursor {
 public:
  explicit ArgCursor(const std::vector<std::string>& args) : args_(args) {}
  // Moves to the next argument; false at the end.
  bool Next();
  // An option, named by Name() ("--wait" for both "--wait 2" and "--wait=2"),
  // or else a word, whose text Name() gives.
  bool IsOption() const { return option_; }
  const std::string& Name() const { return name_; }
  bool IsHelp() const { return option_ && (name_ == "--help" || name_ == "-h"); }
  // The option's value: the text after '=', or the next argument.
  bool TakeValue(std::string& value, std::string& error);
  // For an option that takes none: false with a message when "=VALUE" was given.
  bool NoValue(std::string& error) const;

 private:
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  bool option_ = false;
  std::string name_;
  std::optional<std::string> inlineValue_;
};

// Takes the option under the cursor (and its value) into `c`. False with a
// message in `error` for an unknown option or a bad value.
bool TakeOption(ArgCursor& a, CommonOptions& c, std::string& error);

// "unexpected argument WORD": a word where the command takes none.
std::string UnexpectedArgument(const std::string& word);

// Counts the sends that fail from its making on: a step in which no datagram
// went out at all cannot have reached a device.
class SendWatch {
 public:
  explicit SendWatch(CliSession& session);
  // The reason every send since the watch began failed, with the socket's
  // error; empty when one went out, or none was tried.
  std::string Failure() const;

 private:
  CliSession& session_;
  int sentBefore_;
  int failedBefore_;
};

// Why a device was not found: how many did answer, and that a device with
// another password stays silent.
std::string NotFoundHint(std::size_t answered);

// The key texts of the passwords given, or of config.xml in the working
// directory; passwords that make the same key count once.
std::vector<std::string> KeyTextsOf(const CommonOptions& c);

// Writes "tervanectl: message" to standard error and returns the code.
int Complain(int code, const std::string& message);

// A command-line value (UTF-8) as device text, or a message naming `field`.
bool DeviceTextOf(const std::string& field, const std::string& utf8, std::string& latin1, std::string& error);

// Opens the session's socket, or says why (exit 4).
bool OpenSession(CliSession& session, int& exitCode);

}  // namespace tervane::cli
