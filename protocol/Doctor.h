#pragma once
// Checks of what commonly keeps device replies away from this host: no
// usable interface, strict reverse-path filtering, a firewall that drops
// inbound UDP, a socket that cannot broadcast, a small receive-buffer cap.
// Diagnose() and FirewallVerdict() are pure; GatherHostFacts() reads the
// running host.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceMessages.h"
#include "NetInterfaces.h"

namespace tervane {

enum class Verdict { Ok, Warning, Problem, Unknown };
const char* VerdictText(Verdict v);  // "ok", "warning", "problem", "could not tell"

struct Finding {
  std::string check;  // "interfaces", "rp_filter eth1", "firewall", "socket", "receive buffer"
  Verdict verdict = Verdict::Ok;
  std::string detail;  // what was found
  std::string fix;     // what to do about it; empty when nothing is to be done
  // "check: verdict: detail. Fix: fix"
  std::string Line() const;
};

// What one firewall tool gave: its rules, or why not.
struct FirewallRead {
  enum class State { Read, NotInstalled, Failed };
  std::string tool;  // "nft" or "iptables" (iptables-save)
  State state = State::NotInstalled;
  std::string rules;  // the tool's output when read
  std::string why;    // the tool's own first line of complaint, or its exit status, when it failed
};

struct HostFacts {
  std::vector<NetInterface> interfaces;  // the interfaces a probe goes through
  // net.ipv4.conf.all.rp_filter and per interface name; absent when unreadable.
  std::optional<int> rpFilterAll;
  std::vector<std::pair<std::string, std::optional<int>>> rpFilter;
  std::optional<long> rmemMax;  // net.core.rmem_max
  // Each firewall tool tried (nft, then iptables-save), with its rules or why not.
  std::vector<FirewallRead> firewall;
  bool root = false;  // the rules need root to be read; an ordinary user is told so
  bool socketOpened = false;
  int socketErrno = 0;           // why the trial socket failed (errno), when it did
  std::string socketError;       // the same as text
  std::uint16_t sourcePort = 0;  // the fixed source port asked for; 0: any
  // The program's own socket holds sourcePort: the port is not free, and that is right.
  bool sourcePortHeldByCaller = false;
  std::uint16_t devicePort = kDevicePort;
};

// What a reply needs from this host to arrive: one finding per check.
std::vector<Finding> Diagnose(const HostFacts& facts);

struct HostCheckOptions {
  std::uint16_t sourcePort = 0;  // the fixed source port; 0: any
  std::uint16_t devicePort = kDevicePort;
  // Only the probe interfaces with these names are looked at (Tervane's and
  // tervanectl's choice); empty: every interface a probe goes through.
  std::vector<std::string> interfaces;
  // The caller's own socket holds sourcePort already (Tervane's running
  // socket): the trial socket then opens on any port, and the port is not
  // reported busy.
  bool sourcePortHeldByCaller = false;
  std::string procSys = "/proc/sys";
};

// Reads the facts of this host: interfaces, sysctls under `procSys`, the
// firewall rules where this user may read them (the tools found on PATH, or
// in /usr/sbin and /sbin, and run without a shell), and a trial socket.
HostFacts GatherHostFacts(const HostCheckOptions& options);
HostFacts GatherHostFacts(std::uint16_t sourcePort = 0, std::uint16_t devicePort = kDevicePort,
                          const std::string& procSys = "/proc/sys");

// Inbound UDP to `port` (0: an ephemeral port) from the device port, as the
// rules text of `tool` ("nft": `nft list ruleset`; "iptables": iptables-save)
// treats it. Every input chain of the IPv4 families (nft: ip and inet; ip6,
// arp, bridge and netdev tables never see an IPv4 reply) is walked: its first
// rule that certainly matches decides for it, else its policy. A jump or goto
// that certainly matches is followed into the chain it names (a jump comes
// back when that chain ends without a verdict). Problem (with the rule or
// policy that drops them in `why`) when any chain drops them; Unknown when a
// chain passes them to a chain the rules do not hold (or to itself again);
// else Ok.
Verdict FirewallVerdict(const std::string& tool, const std::string& rules, std::uint16_t port, std::uint16_t devicePort,
                        std::string& why);

// The path of a program found in PATH, then /usr/sbin and /sbin (where an
// ordinary user's PATH often does not look); empty when it is not installed.
std::string FindProgram(const std::string& name, const std::string& path);

}  // namespace tervane
