/*
 * Works out why device replies might not reach this host, as a list of findings that each have a
 * verdict and a suggested fix. GatherHostFacts collects the host's state: the chosen interfaces,
 * the rp_filter and rmem_max sysctls, the firewall ruleset text printed by nft or iptables-save,
 * and whether a trial UDP socket opens. Diagnose then turns those facts into Findings. For the
 * firewall it calls FirewallVerdict, which parses the ruleset text into Chains of Rules keyed by
 * table and name. ChainWalker then follows jumps and gotos from each IPv4 input chain to decide
 * whether a UDP reply from the device port is accepted, dropped or cannot be judged.
 */
#include "Doctor.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "UdpSocket.h"

// posix_spawn is handed this, so the child tool runs with this process's environment.
extern char** environ;

namespace tervane {
namespace {

// Linux's default ephemeral port range: where a reply goes when no source
// port was fixed.
constexpr std::uint16_t kEphemeralFirst = 32768;
// When no source port is fixed, Matches checks a dport rule against this whole range, and only a
// single range covering all of it counts.
constexpr std::uint16_t kEphemeralLast = 60999;
// Below this receive-buffer cap a large segment answering one probe
// overflows the queue.
constexpr long kComfortableRmem = 4L * 1024 * 1024;
// The value Diagnose suggests when rmem_max is below kComfortableRmem, four times that threshold.
constexpr long kSuggestedRmem = 16L * 1024 * 1024;

// Reads the first integer of a file such as a /proc/sys entry. A missing file or non-numeric text
// gives nullopt, which callers report as "not readable".
std::optional<long> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  long v = 0;
  if (!(in >> v)) return std::nullopt;
  return v;
}

// Runs a program without a shell and reads what it prints. Its standard
// output when it exited 0; else nothing, with its first line of complaint
// (or its exit status) in `why`.
std::optional<std::string> RunTool(const std::string& program, const std::vector<std::string>& args, std::string& why) {
  // O_CLOEXEC keeps these pipe ends out of the exec'd program; only the dup2'd copies on its
  // stdout and stderr survive.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    ::close(out[0]), ::close(out[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Standard input is /dev/null, so a tool that reads its input sees end of file at once instead
  // of waiting.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: `program` must be a path, as FindProgram returns, since no
  // search is made here.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]), ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]), ::close(err[0]);
    // posix_spawn returns its error number instead of setting errno.
    why = std::strerror(spawned);
    return std::nullopt;
  }
  // Both pipes at once: a tool that fills one while we wait on the other would never end.
  std::string text[2];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    // Waits without a timeout; an interrupted wait is retried, and any other poll error stops
    // reading, and the descriptors still open are closed below.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // A closed pipe has fd -1, which poll also ignores; an entry with no event is not read.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        text[k].append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  // Reaps the child, retrying when a signal interrupts the wait, so no zombie is left.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only exit status 0 yields standard output; whatever a failing tool printed to stdout is
  // discarded.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return text[0];
  // Keeps the first line of stderr: "Permission denied\nmore" becomes "Permission denied"; with no
  // newline, find gives npos and the whole text is kept.
  why = text[1].substr(0, text[1].find('\n'));
  // Silent failures still get a reason: "exit status 1" when the tool exited, "killed" for any
  // other ending.
  if (why.empty()) why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "killed";
  return std::nullopt;
}

using PortRanges = std::vector<std::pair<long, long>>;

// One rule of an input chain, as far as it concerns a UDP reply from the
// device port.
struct Rule {
  bool conditional = false;  // also matches on things this check cannot know (interface, address, state)
  // Set when the rule names a protocol other than UDP, so it never applies to the reply.
  bool otherProtocol = false;
  // Without hasDport the rule applies to every destination port; dports is read only when it is
  // set.
  bool hasDport = false;
  PortRanges dports;
  // Without hasSport any source port matches; with it, the device port must lie in one of sports.
  bool hasSport = false;
  PortRanges sports;
  // Jump comes back when the chain jumped to ends without a verdict; Goto does not.
  enum { None, Accept, Drop, Return, Jump, Goto } action = None;
  std::string target;  // the chain a Jump or Goto names
};

// Parses "N" or "N<sep>M": "53" gives 53..53 and "40000:40010" with ':' gives 40000..40010. Text
// left over after the numbers, as in "53x", fails.
bool ParseRange(const std::string& text, char sep, long& lo, long& hi) {
  char* end = nullptr;
  lo = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  hi = lo;
  if (*end == sep) hi = std::strtol(end + 1, &end, 10);
  return *end == '\0';
}

// "53,40000:40010" (iptables) or the words of "{ 53, 40000-40010 }" (nft).
bool ParseRangeList(const std::string& text, char sep, PortRanges& out) {
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    item.erase(0, item.find_first_not_of(" "));
    item.erase(item.find_last_not_of(" ") + 1);
    if (item.empty()) continue;
    long lo = 0, hi = 0;
    if (!ParseRange(item, sep, lo, hi)) return false;
    out.emplace_back(lo, hi);
  }
  return !out.empty();
}

// Splits on any whitespace; quoting is not understood.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Scans every word of one nft rule line. A later verdict word overwrites an earlier one, so the
// last of them counts. "meta l4proto udp" is left judgeable, but any other "meta" match, and any
// "!=" negation, makes the rule conditional. Example: "udp dport { 53, 40000-40010 } accept"
// yields Accept with two dport ranges; "tcp dport 22 accept" is otherProtocol.
Rule NftRule(const std::string& line) {
  Rule r;
  auto w = Words(line);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string& t = w[i];
    if (t == "accept") r.action = Rule::Accept;
    if (t == "drop" || t == "reject") r.action = Rule::Drop;
    if (t == "return") r.action = Rule::Return;
    if ((t == "jump" || t == "goto") && i + 1 < w.size()) {
      r.action = t == "jump" ? Rule::Jump : Rule::Goto;
      r.target = w[i + 1];
    }
    if (t == "tcp" || t == "icmp" || t == "icmpv6" || t == "sctp" || t == "dccp" || t == "udplite")
      r.otherProtocol = true;
    if ((t == "l4proto" || t == "protocol" || t == "nexthdr") && i + 1 < w.size() && w[i + 1] != "udp")
      r.otherProtocol = true;
    if (t == "iif" || t == "iifname" || t == "saddr" || t == "daddr" || t == "ct" || t == "mark" || t == "limit" ||
        t == "ip6" || t == "vmap" || t == "!=" || (t == "meta" && i + 1 < w.size() && w[i + 1] != "l4proto"))
      r.conditional = true;
    if ((t == "dport" || t == "sport") && i + 1 < w.size()) {
      PortRanges ranges;
      std::string text = w[i + 1];
      // A set in braces is rebuilt from its words: "{ 53, 40000-40010 }" becomes "53, 40000-40010
      // " for ParseRangeList to split at the commas.
      if (text == "{") {
        text.clear();
        for (std::size_t k = i + 2; k < w.size() && w[k] != "}"; ++k) text += w[k] + " ";
      }
      // A port match that does not parse, such as a named set "@ports", cannot be judged, so the
      // rule becomes conditional.
      if (!ParseRangeList(text, '-', ranges)) {
        r.conditional = true;  // a named set, a map, a negation
      } else if (t == "dport") {
        r.hasDport = true, r.dports = ranges;
      } else {
        r.hasSport = true, r.sports = ranges;
      }
    }
  }
  return r;
}

// Reads one iptables-save rule line, pairing each word with the next; every option used here takes
// a value, so the last word is only ever read as a value. "-p all" stays judgeable, and "!" before
// any match makes the rule conditional. Example: "-A INPUT -p udp --dport 40000:40010 -j ACCEPT"
// yields Accept with dports 40000..40010.
Rule IptablesRule(const std::string& line) {
  Rule r;
  auto w = Words(line);
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    const std::string& t = w[i];
    const std::string& v = w[i + 1];
    if (t == "-j") {
      if (v == "ACCEPT") {
        r.action = Rule::Accept;
      } else if (v == "DROP" || v == "REJECT") {
        r.action = Rule::Drop;
      } else if (v == "RETURN") {
        r.action = Rule::Return;
      } else {
        r.action = Rule::Jump;  // a chain, or a target such as LOG (told apart once all chains are known)
        r.target = v;
      }
    }
    if (t == "-g") r.action = Rule::Goto, r.target = v;
    if (t == "-p" && v != "udp" && v != "all") r.otherProtocol = true;
    if (t == "-i" || t == "-s" || t == "-d" || t == "--state" || t == "--ctstate" || t == "--mark" || t == "--limit" ||
        t == "!")
      r.conditional = true;
    // --dport N[:M], or a multiport list: --dports 53,40000:40010.
    PortRanges ranges;
    if ((t == "--dport" || t == "--dports" || t == "--destination-port" || t == "--destination-ports")) {
      if (ParseRangeList(v, ':', ranges))
        r.hasDport = true, r.dports = ranges;
      else
        r.conditional = true;
    }
    if ((t == "--sport" || t == "--sports" || t == "--source-port" || t == "--source-ports")) {
      if (ParseRangeList(v, ':', ranges))
        r.hasSport = true, r.sports = ranges;
      else
        r.conditional = true;
    }
  }
  return r;
}

// Whether the rule certainly matches the reply (port 0: any ephemeral port).
bool Matches(const Rule& r, std::uint16_t port, std::uint16_t devicePort) {
  // A rule that is conditional or for another protocol never counts as matching, so neither its
  // accept nor its drop decides anything.
  if (r.conditional || r.otherProtocol) return false;
  auto within = [](const PortRanges& ranges, long lo, long hi) {
    // True when one single range covers all of lo..hi; ranges are not joined, so 32768-40000 and
    // 40001-60999 do not together cover the ephemeral range.
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto& x) { return x.first <= lo && x.second >= hi; });
  };
  if (r.hasSport && !within(r.sports, devicePort, devicePort)) return false;
  if (r.hasDport) {
    if (port != 0) return within(r.dports, port, port);
    // With port 0 the dport rule must cover every ephemeral port: dport 1024-65535 does, while
    // dport 40000-40010 does not and the rule is passed over.
    return within(r.dports, kEphemeralFirst, kEphemeralLast);
  }
  return true;
}

// Strips spaces and tabs at both ends and a trailing carriage return; a blank line gives an empty
// string.
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Unknown leaves the switch, and so would a value outside the enum; both get "could not tell".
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

// Formats a finding as "check: verdict: detail", adding ". Fix: ..." only when a fix is set, for
// example "receive buffer: ok: capped at ... bytes (net.core.rmem_max)".
std::string Finding::Line() const {
  std::string line = check + ": " + VerdictText(verdict) + ": " + detail;
  if (!fix.empty()) line += ". Fix: " + fix;
  return line;
}

namespace {

// One chain of the rules: an input chain, or a chain that rules jump to.
struct Chain {
  std::string name;    // "inet filter input", "filter INPUT", "filter ufw-user-input"
  bool input = false;  // hooked at input (nft), or iptables' INPUT
  bool ipv4 = true;    // its family sees IPv4 packets
  // Read only when the walk of this input chain ends without a verdict.
  bool policyDrop = false;
  std::vector<std::pair<Rule, std::string>> rules;  // with each rule's text
};

// What a chain makes of the reply.
struct Outcome {
  // Return is the default, so a chain where no rule decides yields Return from Walk.
  enum { Accept, Drop, Return, Unknown } kind = Return;  // Return: it ends without a verdict
  std::string rule;                                      // Drop: the rule that drops it
  std::string chain;                                     // Drop: the chain of that rule
  std::string why;                                       // Unknown: why it cannot be told
};

// Walks chains, following jumps and gotos into the chains they name. Chains are
// keyed by their table (a jump never leaves it) and name.
class ChainWalker {
 public:
  // Holds references to the chains and the index, which must outlive the walker. Its caches
  // persist across Walk calls, so one walker serves all input chains.
  ChainWalker(const std::deque<Chain>& chains, const std::map<std::string, std::size_t>& byKey, std::uint16_t port,
              std::uint16_t devicePort)
      : chains_(chains), byKey_(byKey), port_(port), devicePort_(devicePort) {}

  // `prefix` + a rule's target is the key of the chain it names.
  Outcome Walk(const std::string& key, const std::string& prefix) {
    // A chain already judged gives its stored outcome without walking it again.
    if (auto it = done_.find(key); it != done_.end()) return it->second;
    const Chain& chain = chains_[byKey_.at(key)];
    // walking_ holds the chains on the current path; finding the key already there means a loop of
    // jumps.
    if (!walking_.insert(key).second) {
      // The kernel refuses such rules; a text that holds them is no ruleset to judge.
      return {Outcome::Unknown, {}, {}, "the chain " + chain.name + " is reached again from itself"};
    }
    Outcome result;
    for (const auto& [r, text] : chain.rules) {
      // Rules without a verdict (a counter, a log, an extension target turned into None) and rules
      // that do not certainly match are passed over.
      if (r.action == Rule::None || !Matches(r, port_, devicePort_)) continue;
      if (r.action == Rule::Accept) {
        result = {Outcome::Accept, {}, {}, {}};
      } else if (r.action == Rule::Drop) {
        result = {Outcome::Drop, text, chain.name, {}};
      } else if (r.action == Rule::Return) {
        result = {Outcome::Return, {}, {}, {}};
      } else if (byKey_.count(prefix + r.target) == 0) {
        result = {Outcome::Unknown,
                  {},
                  {},
                  "the rule \"" + text + "\" of the chain " + chain.name + " passes them to the chain " + r.target +
                      ", which is not among the rules read"};
      } else {
        result = Walk(prefix + r.target, prefix);
        // A Jump whose chain ended without a verdict resumes at this chain's next rule; a Goto
        // that returns ends this chain with Return too.
        if (result.kind == Outcome::Return && r.action == Rule::Jump) continue;
      }
      // Any other outcome is this chain's final one and is stored in done_ below.
      break;
    }
    walking_.erase(key);
    done_[key] = result;
    return result;
  }

 private:
  const std::deque<Chain>& chains_;
  const std::map<std::string, std::size_t>& byKey_;
  std::uint16_t port_, devicePort_;
  std::map<std::string, Outcome> done_;  // a chain reached from many rules is walked once
  std::set<std::string> walking_;
};

// iptables targets such as LOG, NFLOG or MARK, which are no chains: upper-case names that no
// chain of the table bears.
bool IsTargetExtension(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

// Keys are "<table part><chain name>": "inet filter input" for nft, "1 INPUT" for the first
// iptables filter table. The first IPv4 input chain whose walk drops the reply settles Problem;
// otherwise any undecidable walk gives Unknown, and otherwise Ok, with the reason in `why`.
Verdict FirewallVerdict(const std::string& tool, const std::string& rules, std::uint16_t port, std::uint16_t devicePort,
                        std::string& why) {
  std::deque<Chain> chains;                  // a deque: a chain stays where it is while others are added
  std::vector<std::string> keys;             // of chains, in the same order
  std::map<std::string, std::size_t> byKey;  // "<table> <chain name>" -> index in chains
  std::vector<std::string> prefixes;         // the table part of each chain's key
  // Returns the chain with this key, or appends a new one with the shown name, so a chain named
  // before it is defined is still one chain.
  const auto chainOf = [&](const std::string& prefix, const std::string& name, const std::string& shown) -> Chain& {
    const std::string key = prefix + name;
    if (auto it = byKey.find(key); it != byKey.end()) return chains[it->second];
    byKey.emplace(key, chains.size());
    keys.push_back(key);
    prefixes.push_back(prefix);
    Chain& c = chains.emplace_back();
    c.name = shown;
    return c;
  };
  std::istringstream in(rules);
  std::string line;
  // Depth counts open braces: tables open at depth 0, chains at depth 1, and rule and hook lines
  // lie at depth 2.
  if (tool == "nft") {
    int depth = 0;
    std::string family, table;
    Chain* chain = nullptr;
    while (std::getline(in, line)) {
      const std::string t = Trim(line);
      const auto w = Words(t);
      if (depth == 0 && w.size() >= 2 && w[0] == "table") {
        // "table inet filter {"; a table without a family is an ip table.
        const bool named = w.size() >= 3 && w[2] != "{";
        family = named ? w[1] : "ip";
        table = named ? w[2] : w[1];
      } else if (depth == 1 && w.size() >= 2 && w[0] == "chain") {
        chain = &chainOf(family + " " + table + " ", w[1], family + " " + table + " " + w[1]);
        // Only ip and inet chains see IPv4; ip6, arp, bridge and netdev chains are never walked.
        chain->ipv4 = family == "ip" || family == "inet";
      } else if (depth == 2 && chain != nullptr) {
        // A base chain line such as "type filter hook input priority 0; policy drop;" marks the
        // chain as input and reads its policy; any other line at this depth is a rule.
        if (t.find("hook input") != std::string::npos && t.find("type filter") != std::string::npos) {
          chain->input = true;
          chain->policyDrop = t.find("policy drop") != std::string::npos;
        } else {
          chain->rules.emplace_back(NftRule(t), t);
        }
      }
      // Braces are counted after the line is handled, so a "chain input {" line raises the depth
      // only for the lines after it.
      depth +=
          static_cast<int>(std::count(t.begin(), t.end(), '{')) - static_cast<int>(std::count(t.begin(), t.end(), '}'));
      // Outside a chain body the chain is forgotten, so the element lines of a set block at depth
      // 2 are ignored.
      if (depth < 2) chain = nullptr;
      if (depth < 0) depth = 0;
    }
  } else {
    // iptables-save: the filter table's chains; INPUT's policy line ":INPUT DROP [0:0]", a chain
    // of the user's own ":ufw-user-input - [0:0]", a rule "-A INPUT -j ufw-user-input".
    int filters = 0;
    bool inFilter = false;
    std::string prefix;
    while (std::getline(in, line)) {
      const std::string t = Trim(line);
      // A "*table" line starts a table; only "*filter" is read, and lines up to the next table
      // header are skipped.
      if (t.rfind("*", 0) == 0) {
        inFilter = t == "*filter";
        if (inFilter) {
          // Each "*filter" section gets its own number ("1 ", "2 "), so chains of two sections
          // never merge.
          prefix = std::to_string(++filters) + " ";  // a second filter table's chains are its own
          // INPUT is made as an input chain even if its policy line never appears, so it is still
          // walked.
          Chain& input = chainOf(prefix, "INPUT", "filter INPUT");
          input.input = true;
        }
      }
      if (!inFilter) continue;
      const auto w = Words(t);
      if (t.rfind(":", 0) == 0 && !w.empty()) {
        const std::string name = w[0].substr(1);
        Chain& c = chainOf(prefix, name, "filter " + name);
        // Only INPUT's policy is read: ":INPUT DROP [0:0]" sets policyDrop, while a user chain's
        // "-" means it has none.
        if (name == "INPUT") c.policyDrop = w.size() >= 2 && w[1] == "DROP";
      } else if (w.size() >= 2 && w[0] == "-A") {
        // "-A <chain> ..." appends the rule to that chain, creating it if the chain has no ":"
        // line.
        chainOf(prefix, w[1], "filter " + w[1]).rules.emplace_back(IptablesRule(t), t);
      }
    }
    // A target that names no chain of the table is an extension such as LOG: it lets the
    // reply go on to the next rule.
    for (std::size_t i = 0; i < chains.size(); ++i) {
      for (auto& [r, text] : chains[i].rules) {
        // Only after all chains are known can a Jump be told apart: an upper-case name that is no
        // chain becomes None, and any other unknown name stays a Jump that Walk reports as
        // Unknown.
        if (r.action == Rule::Jump && byKey.count(prefixes[i] + r.target) == 0 && IsTargetExtension(r.target))
          r.action = Rule::None;
      }
    }
  }

  ChainWalker walker(chains, byKey, port, devicePort);
  int considered = 0;
  std::string unknown;
  for (std::size_t i = 0; i < chains.size(); ++i) {
    const Chain& c = chains[i];
    if (!c.input || !c.ipv4) continue;
    ++considered;
    const Outcome o = walker.Walk(keys[i], prefixes[i]);
    // A drop in any input chain is taken as final, and the chains after it are not examined.
    if (o.kind == Outcome::Drop) {
      why = o.chain == c.name ? "the rule \"" + o.rule + "\" of the input chain " + c.name + " drops them"
                              : "the rule \"" + o.rule + "\" of the chain " + o.chain +
                                    ", reached from the input chain " + c.name + ", drops them";
      return Verdict::Problem;
    }
    // Return from an input chain means the reply fell off its end, where the chain's own policy
    // decides.
    if (o.kind == Outcome::Return && c.policyDrop) {
      why = "the policy of the input chain " + c.name + " drops them and no rule of it lets them in";
      return Verdict::Problem;
    }
    // Only the first undecidable reason is kept, and it is reported only if no chain drops the
    // reply.
    if (o.kind == Outcome::Unknown && unknown.empty()) unknown = o.why;
  }
  if (!unknown.empty()) {
    why = unknown;
    return Verdict::Unknown;
  }
  why = considered == 0 ? "no IPv4 input chain" : "no input chain drops them";
  // With 3 chains the text reads "none of the 3 IPv4 input chains drops them"; with 0 or 1 the
  // line above stands.
  if (considered > 1) why = "none of the " + std::to_string(considered) + " IPv4 input chains drops them";
  return Verdict::Ok;
}

// Builds findings in a fixed order: interfaces, one finding per rp_filter entry, firewall, socket
// and receive buffer, so at least four come back even with no interfaces.
std::vector<Finding> Diagnose(const HostFacts& f) {
  std::vector<Finding> out;

  Finding ifs{"interfaces", Verdict::Ok, "", ""};
  if (f.interfaces.empty()) {
    ifs.verdict = Verdict::Problem;
    ifs.detail = "no usable interface: none is up with an IPv4 address and broadcast";
    ifs.fix =
        "connect the interface that leads to the devices and give it an IPv4 address "
        "(for example: ip addr add 192.168.0.2/24 dev eth0; ip link set eth0 up)";
  } else {
    for (const NetInterface& i : f.interfaces) ifs.detail += (ifs.detail.empty() ? "" : ", ") + i.Label();
    ifs.detail = "probing through " + ifs.detail;
  }
  out.push_back(ifs);

  for (const auto& [name, value] : f.rpFilter) {
    Finding r{"rp_filter " + name, Verdict::Ok, "", ""};
    // The finding is Unknown when either this interface's value or the "all" value could not be
    // read, since the effective value needs both.
    if (!value || !f.rpFilterAll) {
      r.verdict = Verdict::Unknown;
      r.detail = "net.ipv4.conf." + name + ".rp_filter is not readable";
    } else {
      // The kernel applies the larger of the two values.
      const int effective = std::max(*value, *f.rpFilterAll);
      // Example: all=0 and eth0=1 gives 1, strict, a Problem; all=2 and eth0=1 gives 2, loose, Ok.
      if (effective == 1) {
        r.verdict = Verdict::Problem;
        r.detail =
            "strict reverse-path filtering drops replies from devices whose address lies outside "
            "this host's subnets on " +
            name;
        r.fix = "sysctl -w net.ipv4.conf.all.rp_filter=2 net.ipv4.conf." + name + ".rp_filter=2";
      } else {
        r.detail = effective == 2 ? "loose reverse-path filtering" : "no reverse-path filtering";
      }
    }
    out.push_back(r);
  }

  Finding fw{"firewall", Verdict::Unknown, "", ""};
  const std::string portText = f.sourcePort ? "port " + std::to_string(f.sourcePort) : "an ephemeral port";
  const std::string letIn = "let in UDP from source port " + std::to_string(f.devicePort) + " (see --source-port)";
  std::vector<std::string> unread, read;
  bool anyInstalled = false, anyFailed = false;
  for (const FirewallRead& r : f.firewall) {
    anyInstalled |= r.state != FirewallRead::State::NotInstalled;
    if (r.state == FirewallRead::State::Read) {
      std::string why;
      const Verdict v = FirewallVerdict(r.tool, r.rules, f.sourcePort, f.devicePort, why);
      read.push_back(r.tool + ": " + why);
      // Once a Problem is found it stays; otherwise the verdict of the last ruleset read is kept.
      if (fw.verdict != Verdict::Problem) fw.verdict = v;
    } else {
      anyFailed |= r.state == FirewallRead::State::Failed;
      unread.push_back(r.tool + ": " + (r.state == FirewallRead::State::NotInstalled ? "not installed" : r.why));
    }
  }
  auto joined = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
  };
  if (read.empty()) {
    fw.detail = "could not tell whether inbound UDP to " + portText + " is let in (" + joined(unread) + ")";
    // The fix follows why nothing was read: nothing installed suggests installing nftables, and a
    // failed read by a non-root user suggests running as root; otherwise only the port rule is
    // given.
    if (!anyInstalled) {
      fw.fix = "install nftables for doctor to read the rules, or " + letIn;
    } else if (anyFailed && !f.root) {
      fw.fix = "run tervanectl doctor as root to read the rules, or " + letIn;
    } else {
      fw.fix = letIn;
    }
  } else {
    fw.detail = "inbound UDP from port " + std::to_string(f.devicePort) + " to " + portText + ": " + joined(read);
    // An Ok verdict leaves the fix empty.
    if (fw.verdict == Verdict::Unknown) {
      fw.fix = letIn;
    } else if (fw.verdict == Verdict::Problem) {
      fw.fix =
          "fix a source port with --source-port N and let it in, for example: "
          "nft add rule inet filter input udp sport " +
          std::to_string(f.devicePort) + " udp dport N accept";
    }
  }
  out.push_back(fw);

  Finding sock{"socket", f.socketOpened ? Verdict::Ok : Verdict::Problem, "", ""};
  if (f.socketOpened) {
    sock.detail = f.sourcePortHeldByCaller ? "port " + std::to_string(f.sourcePort) +
                                                 " is held by this program's socket, and a UDP socket "
                                                 "opens and broadcasts"
                                           : "a UDP socket on " + portText + " opens and broadcasts";
  } else if (f.sourcePort != 0 && f.sourcePort < 1024 && f.socketErrno == EACCES && !f.root) {
    sock.detail = "port " + std::to_string(f.sourcePort) +
                  " is a privileged port (below 1024), which an ordinary user may not open";
    sock.fix = "choose a source port from 1024 up, for example --source-port 40000";
  } else if (f.sourcePort != 0 && f.socketErrno == EADDRINUSE) {
    sock.detail = "port " + std::to_string(f.sourcePort) + " is in use by another program";
    sock.fix = "choose a source port that is free";
  } else {
    sock.detail = "a UDP socket on " + portText + " cannot be opened or set to broadcast: " + f.socketError;
    sock.fix = "check that this user may open UDP sockets";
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

// Searches `path` and then /usr/sbin and /sbin, skipping empty entries. It returns the first file
// this process may execute, or an empty string when there is none.
std::string FindProgram(const std::string& name, const std::string& path) {
  std::istringstream dirs(path + ":/usr/sbin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

HostFacts GatherHostFacts(const HostCheckOptions& o) {
  HostFacts f;
  f.sourcePort = o.sourcePort;
  f.devicePort = o.devicePort;
  // A caller can only hold a fixed port, so with port 0 the flag is dropped.
  f.sourcePortHeldByCaller = o.sourcePortHeldByCaller && o.sourcePort != 0;
  f.root = ::geteuid() == 0;
  f.interfaces = ProbeInterfaces();
  if (!o.interfaces.empty()) f.interfaces = SelectInterfaces(f.interfaces, o.interfaces);
  const std::string conf = o.procSys + "/net/ipv4/conf/";
  // rpFilterAll stays unset when unreadable, and every interface still gets an entry so Diagnose
  // can report it.
  if (auto v = ReadNumber(conf + "all/rp_filter")) f.rpFilterAll = static_cast<int>(*v);
  for (const NetInterface& i : f.interfaces) {
    auto v = ReadNumber(conf + i.name + "/rp_filter");
    f.rpFilter.emplace_back(i.name, v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt);
  }
  f.rmemMax = ReadNumber(o.procSys + "/net/core/rmem_max");

  const char* pathVariable = std::getenv("PATH");
  // Without PATH a common default list is searched, still followed by the sbin directories in
  // FindProgram.
  const std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  const std::pair<const char*, std::vector<std::string>> tools[] = {{"nft", {"list", "ruleset"}},
                                                                    {"iptables-save", {}}};
  for (const auto& [program, args] : tools) {
    FirewallRead r;
    // iptables-save is reported under the name "iptables".
    r.tool = std::string(program) == "nft" ? "nft" : "iptables";
    const std::string found = FindProgram(program, path);
    if (found.empty()) {
      r.state = FirewallRead::State::NotInstalled;
    } else if (auto rules = RunTool(found, args, r.why)) {
      r.state = FirewallRead::State::Read;
      r.rules = std::move(*rules);
    } else {
      r.state = FirewallRead::State::Failed;
    }
    f.firewall.push_back(std::move(r));
    // nft sees the rules iptables-nft made as well; iptables-save only adds legacy ones.
    if (f.firewall.back().state == FirewallRead::State::Read) break;
  }

  UdpSocket trial;
  // When this program already holds the port, the trial binds port 0 instead, so the check only
  // tests that a socket opens and can broadcast.
  f.socketOpened = trial.Open(f.sourcePortHeldByCaller ? 0 : o.sourcePort);
  if (!f.socketOpened) {
    // The errno is kept apart from its text so that Diagnose can tell EACCES and EADDRINUSE apart.
    f.socketErrno = trial.lastError();
    f.socketError = std::strerror(trial.lastError());
  }
  return f;
}

// Builds options from the three values, with every other option at its HostCheckOptions default.
HostFacts GatherHostFacts(std::uint16_t sourcePort, std::uint16_t devicePort, const std::string& procSys) {
  HostCheckOptions o;
  o.sourcePort = sourcePort;
  o.devicePort = devicePort;
  o.procSys = procSys;
  return GatherHostFacts(o);
}

}  // namespace tervane
