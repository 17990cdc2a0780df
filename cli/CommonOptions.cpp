/*
 * Holds the parsing and plumbing shared by the tervanectl commands. ArgCursor walks the words,
 * splitting "--name=value", and ending options at "--". TakeOption applies one option to
 * CommonOptions, admitting the command-specific ones only when that command's allow flag is set.
 * SessionOptions and KeyTextsOf turn the parsed options into a CliSession. OpenSession, SendWatch,
 * NotFoundHint and Complain give the commands their exit codes and stderr messages.
 */
#include "CommonOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "BlowfishCipher.h"
#include "CConfig.h"
#include "DeviceText.h"
#include "NetInterfaces.h"
#include "PasswordFile.h"

namespace tervane::cli {

const char kExitCodeHelp[] =
    "exit codes: 0 success; 1 at least one device failed (refused value, no\n"
    "acknowledgement, not verified); 2 usage error or unreadable input file;\n"
    "3 no device answered, or a named device was not found; 4 the socket could\n"
    "not be opened or used.\n";

const char kNetworkOptionsHelp[] =
    "password and network options:\n"
    "  --password P       a device password (repeatable: the devices of every\n"
    "                     password given answer, and each is pushed with its own;\n"
    "                     default: the password of config.xml)\n"
    "  --password-file F  the passwords of file F, one a line (repeatable; keeps\n"
    "                     them out of the process list; warns when others may\n"
    "                     read F)\n"
    "  --interface NAME   probe through this interface only (repeatable; default:\n"
    "                     every interface that is up, IPv4 and broadcast-capable)\n"
    "  --source-port N    send from UDP port N, so that a firewall rule can let the\n"
    "                     replies in (default: any port); with several passwords,\n"
    "                     ports N, N+1, ... one a password\n"
    "  --retries N        probe N more times, for lossy links (default 0; a probe\n"
    "                     is repeated anyway when the kernel reports lost replies)\n"
    "\n";

// Base-10 parsing of the whole string within [min, max]. An empty string, "12x", a value out of
// range or an overflow (errno set) gives false and leaves out untouched.
bool ParseNumber(const std::string& text, long min, long max, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

namespace {

// Seconds from 0 to 3600, fractions allowed, truncated to whole milliseconds. Example: "1.5" gives
// 1500 ms and "0.0009" gives 0 ms. "nan", "inf" and "-1" are refused.
bool ParseSeconds(const std::string& text, CliSession::Duration& out) {
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(s) || s < 0 || s > 3600) return false;
  out = CliSession::Duration(static_cast<long>(s * 1000));
  return true;
}

}  // namespace

// Returns each word in turn. The first "--" is consumed and makes every later word a plain name,
// even one starting with '-'. A lone "-" is never an option. Only "--" words are split at the
// first '=', so "--wait=3" gives name "--wait" and value "3".
bool ArgCursor::Next() {
  while (next_ < args_.size()) {
    const std::string& a = args_[next_++];
    // Reset for every word, so a value inlined in an earlier option is never taken by a later one.
    inlineValue_.reset();
    if (!optionsEnded_ && a == "--") {
      optionsEnded_ = true;
      continue;
    }
    option_ = !optionsEnded_ && a.size() > 1 && a[0] == '-';
    name_ = a;
    if (option_ && a.starts_with("--")) {
      if (const auto eq = a.find('='); eq != std::string::npos) {
        name_ = a.substr(0, eq);
        inlineValue_ = a.substr(eq + 1);
      }
    }
    return true;
  }
  return false;
}

// An inline value is used first; otherwise the next word is consumed as it stands. Example:
// "--password -x" gives the password "-x".
bool ArgCursor::TakeValue(std::string& value, std::string& error) {
  if (inlineValue_) {
    value = *inlineValue_;
    return true;
  }
  if (next_ >= args_.size()) {
    error = name_ + " needs a value";
    return false;
  }
  value = args_[next_++];
  return true;
}

// Refuses "--verify=yes" and the like: flags take no inline value.
bool ArgCursor::NoValue(std::string& error) const {
  if (!inlineValue_) return true;
  error = name_ + " takes no value";
  return false;
}

// Options restricted by an allow flag that is off fall through to "unknown option". --password,
// --password-file and --interface append on each use; the rest overwrite.
bool TakeOption(ArgCursor& a, CommonOptions& c, std::string& error) {
  const std::string& name = a.Name();
  std::string v;
  if (name == "--wait") {
    if (!a.TakeValue(v, error)) return false;
    if (!ParseSeconds(v, c.wait)) {
      error = "--wait needs a number of seconds from 0 to 3600";
      return false;
    }
    return true;
  }
  if (name == "--password") {
    if (!a.TakeValue(v, error)) return false;
    std::string password, why;
    if (!DevicePassword(v, password, why)) {
      error = "--password: " + why;
      return false;
    }
    c.passwords.push_back(std::move(password));
    return true;
  }
  if (name == "--password-file") {
    if (!a.TakeValue(v, error)) return false;
    const PasswordFile file = ReadPasswordFile(v);
    if (!file) {
      error = file.error;
      return false;
    }
    // A warning about the file is printed but does not stop parsing; the exit code passed is
    // ignored.
    if (!file.warning.empty()) Complain(kExitOk, file.warning);
    c.passwords.insert(c.passwords.end(), file.passwords.begin(), file.passwords.end());
    return true;
  }
  if (name == "--format" && c.allowFormat) {
    if (!a.TakeValue(v, error)) return false;
    if (v != "table" && v != "json" && v != "csv") {
      error = "--format is table, json or csv";
      return false;
    }
    c.format = v;
    return true;
  }
  if (name == "--count" && c.allowCount) {
    if (!a.TakeValue(v, error)) return false;
    long n = 0;
    if (!ParseNumber(v, 1, 1000000, n)) {
      error = "--count needs a number of devices from 1 to 1000000";
      return false;
    }
    c.count = static_cast<int>(n);
    return true;
  }
  if (name == "--interface") {
    if (!a.TakeValue(v, error)) return false;
    std::vector<std::string> unknown;
    // An interface counts as unknown when SelectInterfaces cannot find it among this host's
    // interfaces. The error lists every interface name the host has.
    SelectInterfaces(AllInterfaces(), {v}, &unknown);
    if (!unknown.empty()) {
      error = "unknown interface " + v + " (this host has:";
      for (const NetInterface& i : AllInterfaces()) error += " " + i.name;
      error += ")";
      return false;
    }
    c.interfaces.push_back(v);
    return true;
  }
  if (name == "--source-port") {
    if (!a.TakeValue(v, error)) return false;
    long n = 0;
    if (!ParseNumber(v, 1, 65535, n)) {
      error = "--source-port needs a port from 1 to 65535";
      return false;
    }
    c.sourcePort = static_cast<std::uint16_t>(n);
    return true;
  }
  if (name == "--retries") {
    if (!a.TakeValue(v, error)) return false;
    long n = 0;
    if (!ParseNumber(v, 0, 20, n)) {
      error = "--retries needs a number from 0 to 20";
      return false;
    }
    c.retries = static_cast<int>(n);
    return true;
  }
  if (name == "--inventory" && c.allowInventory) {
    if (!a.TakeValue(v, error)) return false;
    if (v.empty()) {
      error = "--inventory needs a file name";
      return false;
    }
    c.inventory = v;
    return true;
  }
  // The flag is set before NoValue is checked, but a value such as "--force=1" still makes the
  // whole option fail.
  bool* flag = name == "--verify" && c.allowVerify    ? &c.verify
               : name == "--force" && c.allowForce    ? &c.force
               : name == "--dry-run" && c.allowDryRun ? &c.dryRun
                                                      : nullptr;
  if (flag != nullptr) {
    *flag = true;
    return a.NoValue(error);
  }
  error = "unknown option " + name;
  return false;
}

std::string UnexpectedArgument(const std::string& word) { return "unexpected argument " + word; }

// Snapshots the sender's counts, so Failure judges only what was sent after construction.
SendWatch::SendWatch(CliSession& session)
    : session_(session), sentBefore_(session.sender().sentCount()), failedBefore_(session.sender().failedCount()) {}

std::string SendWatch::Failure() const {
  const int sent = session_.sender().sentCount() - sentBefore_;
  const int failed = session_.sender().failedCount() - failedBefore_;
  // Reports a failure only when nothing went out and at least one send failed. Example: 0 sent and
  // 3 failed gives the message; 1 sent and 3 failed gives none.
  if (sent > 0 || failed == 0) return {};
  return std::string("nothing could be sent: ") + std::strerror(session_.socket().lastError()) +
         " (tervanectl doctor tells more)";
}

// Example: 1 gives "1 device answered; ...", and 0 or 2 give "devices".
std::string NotFoundHint(std::size_t answered) {
  return std::to_string(answered) + (answered == 1 ? " device" : " devices") +
         " answered; a device with another password stays silent (see --password)";
}

// The receive buffer keeps its default. Notices go to stderr, prefixed like Complain's messages.
CliSession::Options SessionOptions(const CommonOptions& c) {
  CliSession::Options options;
  options.interfaces = c.interfaces;
  options.sourcePort = c.sourcePort;
  options.retries = c.retries;
  options.notice = [](const std::string& text) { std::cerr << "tervanectl: " << text << "\n"; };
  return options;
}

// With no password, the key text comes from config.xml. Otherwise passwords that give the same
// device key are dropped after the first, keeping the order given, so each key gets one socket.
std::vector<std::string> KeyTextsOf(const CommonOptions& c) {
  if (c.passwords.empty()) {
    CConfig config;  // config.xml of the working directory, or the defaults
    return {config.keyText};
  }
  std::vector<std::string> keyTexts;
  std::vector<std::string> keys;
  for (const std::string& password : c.passwords) {
    std::string keyText = BuildKeyText(password);
    const std::string key(DeviceKey(keyText));
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    keyTexts.push_back(std::move(keyText));
  }
  return keyTexts;
}

// Returns code so a caller can write return Complain(...). With kExitOk it serves as a warning.
int Complain(int code, const std::string& message) {
  // Messages are UTF-8 here: only the C0 controls and DEL can be told apart.
  std::string text = message;
  for (char& c : text) {
    // Newlines and other control bytes become '?', keeping each message on one stderr line. Bytes
    // of 0x80 and above are left alone, so UTF-8 text passes unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::cerr << "tervanectl: " << text << "\n";
  return code;
}

// Checks that the text is valid UTF-8, then converts it to the Latin-1 the devices store. Either
// failure names the field in the error, and latin1 is written only on success.
bool DeviceTextOf(const std::string& field, const std::string& utf8, std::string& latin1, std::string& error) {
  if (provisioning::FirstNonUtf8(utf8)) {
    error = field + ": not UTF-8 text (the command line is read as UTF-8)";
    return false;
  }
  auto text = provisioning::Latin1FromUtf8(utf8);
  if (!text) {
    error = field + ": a character the devices cannot hold (their text is Latin-1)";
    return false;
  }
  latin1 = std::move(*text);
  return true;
}

// A socket that cannot be opened sets exitCode to 4 (kExitSocket) after printing the reason.
bool OpenSession(CliSession& session, int& exitCode) {
  std::string error;
  if (session.Open(error)) return true;
  exitCode = Complain(kExitSocket, error);
  return false;
}

}  // namespace tervane::cli
