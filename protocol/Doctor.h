#pragma once
// Checks of what commonly keeps device replies away from this host: no
// usable interface, strict reverse-path filtering, a firewall that drops
// inbound UDP, a socket that cannot broadcast, a small receive-buffer cap.
// Diagnose() is pure; GatherHostFacts() reads the running host.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NetInterfaces.h"

namespace tervane {

enum class Verdict { Ok, Warning, Problem, Unknown };
const char* VerdictText(Verdict v);  // "ok", "warning", "problem", "could not tell"

struct Finding {
  std::string check;   // "interfaces", "rp_filter eth1", "firewall", "socket", "receive buffer"
  Verdict verdict = Verdict::Ok;
  std::string detail;  // what was found
  std::string fix;     // what to do about it; empty when nothing is to be done
  // "check: verdict: detail. Fix: fix"
  std::string Line() const;
};

struct HostFacts {
  std::vector<NetInterface> interfaces;  // the interfaces a probe goes through
  // net.ipv4.conf.all.rp_filter and per interface name; absent when unreadable.
  std::optional<int> rpFilterAll;
  std::vector<std::pair<std::string, std::optional<int>>> rpFilter;
  std::optional<long> rmemMax;  // net.core.rmem_max
  // The firewall rules as text (`nft list ruleset` or `iptables-save`) and
  // which tool printed them; no text when neither could be read.
  std::optional<std::string> firewallRules;
  std::string firewallTool;       // "nft" or "iptables"
  std::string firewallWhyUnread;  // why the rules could not be read
  bool socketOpened = false;
  std::string socketError;        // when not opened or not set to broadcast
  std::uint16_t sourcePort = 0;   // the fixed source port asked for; 0: any
  std::uint16_t devicePort = 192;
};

// What a reply needs from this host to arrive: one finding per check.
std::vector<Finding> Diagnose(const HostFacts& facts);

// Reads the facts of this host: interfaces, sysctls under `procSys`, the
// firewall rules where this user may read them, and a trial socket on
// `sourcePort` (0: any).
HostFacts GatherHostFacts(std::uint16_t sourcePort = 0, std::uint16_t devicePort = 192,
                          const std::string& procSys = "/proc/sys");

// Inbound UDP to `port` (0: an ephemeral port) from the device port, as
// the rules text of `tool` treats it: Ok (let in), Problem (dropped or
// rejected) with the reason in `why`.
Verdict FirewallVerdict(const std::string& tool, const std::string& rules, std::uint16_t port,
                        std::uint16_t devicePort, std::string& why);

}  // namespace tervane
