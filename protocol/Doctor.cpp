#include "Doctor.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "UdpSocket.h"

namespace tervane {
namespace {

// Linux's default ephemeral port range: where a reply goes when no source
// port was fixed.
constexpr std::uint16_t kEphemeralFirst = 32768;
constexpr std::uint16_t kEphemeralLast = 60999;
// Below this receive-buffer cap a large segment answering one probe
// overflows the queue.
constexpr long kComfortableRmem = 4L * 1024 * 1024;
constexpr long kSuggestedRmem = 16L * 1024 * 1024;

std::optional<long> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  long v = 0;
  if (!(in >> v)) return std::nullopt;
  return v;
}

// Runs a shell command; its standard output when it exited 0.
std::optional<std::string> Capture(const std::string& command, std::string& why) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (status != 0) {
    auto end = out.find('\n');
    why = out.substr(0, end);
    if (why.empty()) why = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return std::nullopt;
  }
  return out;
}

// One rule of an input chain, as far as it concerns a UDP reply from the
// device port.
struct Rule {
  bool conditional = false;  // also matches on things this check cannot know (interface, address, state)
  bool otherProtocol = false;
  bool hasDport = false;
  long dportLo = 0, dportHi = 0;
  bool hasSport = false;
  long sportLo = 0, sportHi = 0;
  enum { None, Accept, Drop } action = None;
};

bool ParseRange(const std::string& text, char sep, long& lo, long& hi) {
  char* end = nullptr;
  lo = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  hi = lo;
  if (*end == sep) hi = std::strtol(end + 1, &end, 10);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

Rule NftRule(const std::string& line) {
  Rule r;
  auto w = Words(line);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string& t = w[i];
    if (t == "accept") r.action = Rule::Accept;
    if (t == "drop" || t == "reject") r.action = Rule::Drop;
    if (t == "tcp" || t == "icmp" || t == "icmpv6" || t == "sctp") r.otherProtocol = true;
    if (t == "l4proto" && i + 1 < w.size() && w[i + 1] != "udp") r.otherProtocol = true;
    if (t == "iif" || t == "iifname" || t == "saddr" || t == "daddr" || t == "ct" || t == "mark" ||
        t == "limit" || t == "ip6" || (t == "meta" && i + 1 < w.size() && w[i + 1] != "l4proto"))
      r.conditional = true;
    if ((t == "dport" || t == "sport") && i + 1 < w.size()) {
      long lo = 0, hi = 0;
      if (!ParseRange(w[i + 1], '-', lo, hi)) {
        r.conditional = true;  // a set or a map
      } else if (t == "dport") {
        r.hasDport = true, r.dportLo = lo, r.dportHi = hi;
      } else {
        r.hasSport = true, r.sportLo = lo, r.sportHi = hi;
      }
    }
  }
  return r;
}

Rule IptablesRule(const std::string& line) {
  Rule r;
  auto w = Words(line);
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    const std::string& t = w[i];
    const std::string& v = w[i + 1];
    if (t == "-j") r.action = v == "ACCEPT" ? Rule::Accept : (v == "DROP" || v == "REJECT") ? Rule::Drop : Rule::None;
    if (t == "-p" && v != "udp" && v != "all") r.otherProtocol = true;
    if (t == "-i" || t == "-s" || t == "-d" || t == "--state" || t == "--ctstate" || t == "--mark" ||
        t == "--limit" || t == "!")
      r.conditional = true;
    long lo = 0, hi = 0;
    if ((t == "--dport" || t == "--dports") && ParseRange(v, ':', lo, hi)) r.hasDport = true, r.dportLo = lo, r.dportHi = hi;
    if ((t == "--sport" || t == "--sports") && ParseRange(v, ':', lo, hi)) r.hasSport = true, r.sportLo = lo, r.sportHi = hi;
  }
  return r;
}

// Whether the rule certainly matches the reply (port 0: any ephemeral port).
bool Matches(const Rule& r, std::uint16_t port, std::uint16_t devicePort) {
  if (r.conditional || r.otherProtocol) return false;
  if (r.hasSport && (devicePort < r.sportLo || devicePort > r.sportHi)) return false;
  if (r.hasDport) {
    if (port != 0) return port >= r.dportLo && port <= r.dportHi;
    return r.dportLo <= kEphemeralFirst && r.dportHi >= kEphemeralLast;
  }
  return true;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

const char* VerdictText(Verdict v) {
  switch (v) {
    case Verdict::Ok:
      return "ok";
    case Verdict::Warning:
      return "warning";
    case Verdict::Problem:
      return "problem";
    case Verdict::Unknown:
      break;
  }
  return "could not tell";
}

std::string Finding::Line() const {
  std::string line = check + ": " + VerdictText(verdict) + ": " + detail;
  if (!fix.empty()) line += ". Fix: " + fix;
  return line;
}

Verdict FirewallVerdict(const std::string& tool, const std::string& rules, std::uint16_t port,
                        std::uint16_t devicePort, std::string& why) {
  std::istringstream in(rules);
  std::string line;
  const bool nft = tool == "nft";
  // nft: inside a chain hooked at input; iptables: the filter table.
  bool inInput = false, inFilter = !nft;
  bool decided = false;
  Verdict verdict = Verdict::Ok;
  bool policyDrop = false;
  std::string policyChain;
  int depth = 0;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (nft) {
      if (t.rfind("chain ", 0) == 0) {
        inInput = false;
        depth = 1;
        continue;
      }
      if (t == "}") {
        if (depth == 1) inInput = false;
        depth = 0;
        continue;
      }
      if (t.find("hook input") != std::string::npos) {
        inInput = true;
        if (t.find("policy drop") != std::string::npos) policyDrop = true, policyChain = t;
        continue;
      }
      if (!inInput || decided) continue;
      Rule r = NftRule(t);
      if (r.action == Rule::None || !Matches(r, port, devicePort)) continue;
      decided = true;
      if (r.action == Rule::Drop) verdict = Verdict::Problem, why = "the rule \"" + t + "\" drops them";
    } else {
      if (t.rfind("*", 0) == 0) inFilter = t == "*filter";
      if (!inFilter) continue;
      if (t.rfind(":INPUT ", 0) == 0 && t.find(" DROP") != std::string::npos) policyDrop = true, policyChain = t;
      if (t.rfind("-A INPUT ", 0) != 0 || decided) continue;
      Rule r = IptablesRule(t);
      if (r.action == Rule::None || !Matches(r, port, devicePort)) continue;
      decided = true;
      if (r.action == Rule::Drop) verdict = Verdict::Problem, why = "the rule \"" + t + "\" drops them";
    }
  }
  if (!decided && policyDrop) {
    why = "the input policy drops them and no rule lets them in";
    return Verdict::Problem;
  }
  if (verdict == Verdict::Ok) why = decided ? "a rule lets them in" : "no rule drops them";
  return verdict;
}

std::vector<Finding> Diagnose(const HostFacts& f) {
  std::vector<Finding> out;

  Finding ifs{"interfaces", Verdict::Ok, "", ""};
  if (f.interfaces.empty()) {
    ifs.verdict = Verdict::Problem;
    ifs.detail = "no usable interface: none is up with an IPv4 address and broadcast";
    ifs.fix = "connect the interface that leads to the devices and give it an IPv4 address "
              "(for example: ip addr add 192.168.0.2/24 dev eth0; ip link set eth0 up)";
  } else {
    for (const NetInterface& i : f.interfaces) ifs.detail += (ifs.detail.empty() ? "" : ", ") + i.Label();
    ifs.detail = "probing through " + ifs.detail;
  }
  out.push_back(ifs);

  for (const auto& [name, value] : f.rpFilter) {
    Finding r{"rp_filter " + name, Verdict::Ok, "", ""};
    if (!value || !f.rpFilterAll) {
      r.verdict = Verdict::Unknown;
      r.detail = "net.ipv4.conf." + name + ".rp_filter is not readable";
    } else {
      // The kernel applies the larger of the two values.
      const int effective = std::max(*value, *f.rpFilterAll);
      if (effective == 1) {
        r.verdict = Verdict::Problem;
        r.detail = "strict reverse-path filtering drops replies from devices whose address lies outside "
                   "this host's subnets on " + name;
        r.fix = "sysctl -w net.ipv4.conf.all.rp_filter=2 net.ipv4.conf." + name + ".rp_filter=2";
      } else {
        r.detail = effective == 2 ? "loose reverse-path filtering" : "no reverse-path filtering";
      }
    }
    out.push_back(r);
  }

  Finding fw{"firewall", Verdict::Unknown, "", ""};
  const std::string portText = f.sourcePort ? "port " + std::to_string(f.sourcePort) : "an ephemeral port";
  if (!f.firewallRules) {
    fw.detail = "could not tell whether inbound UDP to " + portText + " is let in (" + f.firewallWhyUnread + ")";
    fw.fix = "run tervanectl doctor as root to read the rules, or let in UDP from source port " +
             std::to_string(f.devicePort) + " (see --source-port)";
  } else {
    std::string why;
    fw.verdict = FirewallVerdict(f.firewallTool, *f.firewallRules, f.sourcePort, f.devicePort, why);
    fw.detail = "inbound UDP from port " + std::to_string(f.devicePort) + " to " + portText + " (" + f.firewallTool +
                "): " + why;
    if (fw.verdict == Verdict::Problem) {
      fw.fix = "fix a source port with --source-port N and let it in, for example: "
               "nft add rule inet filter input udp sport " + std::to_string(f.devicePort) + " udp dport N accept";
    }
  }
  out.push_back(fw);

  Finding sock{"socket", f.socketOpened ? Verdict::Ok : Verdict::Problem, "", ""};
  if (f.socketOpened) {
    sock.detail = "a UDP socket on " + portText + " opens and broadcasts";
  } else {
    sock.detail = "a UDP socket on " + portText + " cannot be opened or set to broadcast: " + f.socketError;
    sock.fix = f.sourcePort ? "choose a source port that is free" : "check that this user may open UDP sockets";
  }
  out.push_back(sock);

  Finding buf{"receive buffer", Verdict::Unknown, "", ""};
  if (!f.rmemMax) {
    buf.detail = "net.core.rmem_max is not readable";
  } else if (*f.rmemMax < kComfortableRmem) {
    buf.verdict = Verdict::Warning;
    buf.detail = "capped at " + std::to_string(*f.rmemMax) +
                 " bytes for an ordinary user (net.core.rmem_max); a large segment answering at once "
                 "overflows it and is probed again";
    buf.fix = "sysctl -w net.core.rmem_max=" + std::to_string(kSuggestedRmem);
  } else {
    buf.verdict = Verdict::Ok;
    buf.detail = "capped at " + std::to_string(*f.rmemMax) + " bytes (net.core.rmem_max)";
  }
  out.push_back(buf);
  return out;
}

HostFacts GatherHostFacts(std::uint16_t sourcePort, std::uint16_t devicePort, const std::string& procSys) {
  HostFacts f;
  f.sourcePort = sourcePort;
  f.devicePort = devicePort;
  f.interfaces = ProbeInterfaces();
  const std::string conf = procSys + "/net/ipv4/conf/";
  if (auto v = ReadNumber(conf + "all/rp_filter")) f.rpFilterAll = static_cast<int>(*v);
  for (const NetInterface& i : f.interfaces) {
    auto v = ReadNumber(conf + i.name + "/rp_filter");
    f.rpFilter.emplace_back(i.name, v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt);
  }
  f.rmemMax = ReadNumber(procSys + "/net/core/rmem_max");

  std::string whyNft, whyIpt;
  if (auto rules = Capture("nft list ruleset", whyNft)) {
    f.firewallRules = rules, f.firewallTool = "nft";
  } else if (auto rules2 = Capture("iptables-save", whyIpt)) {
    f.firewallRules = rules2, f.firewallTool = "iptables";
  } else {
    f.firewallWhyUnread = "nft: " + whyNft + "; iptables-save: " + whyIpt;
  }

  UdpSocket trial;
  f.socketOpened = trial.Open(sourcePort);
  if (!f.socketOpened) f.socketError = std::strerror(trial.lastError());
  return f;
}

}  // namespace tervane
