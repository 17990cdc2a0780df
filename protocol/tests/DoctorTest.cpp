// The checks of `doctor` on facts given to them: firewall rules of both
// tools, reverse-path filtering, and what is said when nothing is known.
#include <gtest/gtest.h>

#include <cerrno>

#include "Doctor.h"
#include "UdpSocket.h"

using namespace tervane;

namespace {

// One ruleset as the named tool prints it, the destination port of the reply, the verdict
// expected, and whyHas, a text the reason must contain.
struct FirewallCase {
  const char* name;
  const char* tool;
  const char* rules;
  std::uint16_t port;
  Verdict expected;
  const char* whyHas = "";  // a text the reason must hold
};

// Each case is judged for a UDP reply from source port 192. The expected verdicts fix these rules.
// Only input-hook chains decide, and for iptables only the filter table, so nat, output and
// unhooked chains give Ok. A conditional jump such as "-i eth0 -j allow" earns no credit, so the
// drop policy stands. An accept in one input chain does not pass another. A definite drop
// outweighs a chain that gave Unknown: in the last case, the second *filter section's DROP policy
// makes it Problem.
const FirewallCase kFirewallCases[] = {
    {"empty nft ruleset", "nft", "", 0, Verdict::Ok},
    {"nft drop policy, nothing let in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tct state established,related accept\n\t\tiif \"lo\" accept\n\t}\n}\n",
     0, Verdict::Problem},
    {"nft drop policy, fixed port let in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tudp dport 40000 accept\n\t}\n}\n",
     40000, Verdict::Ok},
    {"nft drop policy, another port let in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tudp dport 40001 accept\n\t}\n}\n",
     40000, Verdict::Problem},
    {"nft device port let in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority 0; policy drop;\n"
     "\t\tudp sport 192 accept\n\t}\n}\n",
     0, Verdict::Ok},
    {"nft udp reject rule", "nft",
     "table ip filter {\n\tchain input {\n\t\ttype filter hook input priority 0; policy accept;\n"
     "\t\tmeta l4proto udp reject\n\t}\n}\n",
     0, Verdict::Problem},
    {"nft drop in an output chain only", "nft",
     "table ip filter {\n\tchain output {\n\t\ttype filter hook output priority 0; policy drop;\n\t}\n}\n", 0,
     Verdict::Ok},
    {"iptables accept policy", "iptables", "*filter\n:INPUT ACCEPT [0:0]\nCOMMIT\n", 0, Verdict::Ok},
    {"iptables drop policy", "iptables", "*filter\n:INPUT DROP [0:0]\n-A INPUT -i lo -j ACCEPT\nCOMMIT\n", 0,
     Verdict::Problem},
    {"iptables port range let in", "iptables",
     "*filter\n:INPUT DROP [0:0]\n-A INPUT -p udp -m udp --dport 32768:60999 -j ACCEPT\nCOMMIT\n", 0, Verdict::Ok},
    {"iptables tcp drop does not matter", "iptables", "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p tcp -j DROP\nCOMMIT\n",
     0, Verdict::Ok},
    {"iptables catch-all reject", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p tcp --dport 22 -j ACCEPT\n-A INPUT -j REJECT\nCOMMIT\n", 40000,
     Verdict::Problem},
    {"iptables drop policy in the nat table only", "iptables", "*nat\n:INPUT DROP [0:0]\nCOMMIT\n", 0, Verdict::Ok},
    // Every input chain has its say: an accept in one does not pass another.
    {"nft two input chains, the second drops", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy accept;\n"
     "\t\tudp sport 192 accept\n\t}\n}\n"
     "table ip guard {\n\tchain in {\n\t\ttype filter hook input priority 10; policy drop;\n\t}\n}\n",
     0, Verdict::Problem},
    {"nft two input chains, both let the port in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tudp dport 40000 accept\n\t}\n}\n"
     "table ip guard {\n\tset blocked {\n\t\ttype ipv4_addr\n\t\telements = { 10.9.9.9,\n\t\t\t10.9.9.8 }\n\t}\n"
     "\tchain in {\n\t\ttype filter hook input priority 10; policy drop;\n\t\tip saddr @blocked drop\n"
     "\t\tudp dport { 53, 40000-40010 } accept\n\t}\n}\n",
     40000, Verdict::Ok},
    // The IPv6 family never sees an IPv4 reply (an ip6tables ruleset through iptables-nft looks so).
    {"nft drop in an ip6 table only", "nft",
     "table ip6 filter {\n\tchain INPUT {\n\t\ttype filter hook input priority filter; policy drop;\n\t}\n}\n", 0,
     Verdict::Ok},
    {"nft an ip6 rule in an inet chain does not let IPv4 in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tip6 nexthdr udp accept\n\t}\n}\n",
     0, Verdict::Problem},
    {"nft a regular chain is not an input chain", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy accept;\n\t}\n"
     "\tchain quarantine {\n\t\tdrop\n\t}\n}\n",
     0, Verdict::Ok},
    {"iptables multiport list lets the port in", "iptables",
     "*filter\n:INPUT DROP [0:0]\n-A INPUT -p udp -m multiport --dports 53,40000:40010,5353 -j ACCEPT\nCOMMIT\n", 40005,
     Verdict::Ok},
    {"iptables multiport list without the port", "iptables",
     "*filter\n:INPUT DROP [0:0]\n-A INPUT -p udp -m multiport --dports 40000,40002 -j ACCEPT\nCOMMIT\n", 40002,
     Verdict::Ok},
    {"iptables multiport list, the port is not the first", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p udp -m multiport --dports 53,40000 -j DROP\nCOMMIT\n", 40000,
     Verdict::Problem},
    {"iptables multiport list misses the port", "iptables",
     "*filter\n:INPUT DROP [0:0]\n-A INPUT -p udp -m multiport --dports 53,40001 -j ACCEPT\nCOMMIT\n", 40000,
     Verdict::Problem},
    // Jumps and gotos are followed into the chain they name; a jump comes back when it ends undecided.
    {"iptables ufw layout: the user chain lets the device port in", "iptables",
     "*filter\n:INPUT DROP [0:0]\n:ufw-before-logging-input - [0:0]\n:ufw-user-input - [0:0]\n"
     "-A INPUT -j ufw-before-logging-input\n-A INPUT -j ufw-user-input\n"
     "-A ufw-user-input -p udp -m udp --sport 192 -j ACCEPT\nCOMMIT\n",
     0, Verdict::Ok},
    {"nft drop policy, a jumped-to chain lets the device port in", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tjump allow_devices\n\t}\n\tchain allow_devices {\n\t\tudp sport 192 accept\n\t}\n}\n",
     0, Verdict::Ok},
    {"iptables a jumped-to chain drops", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n:blocked - [0:0]\n-A INPUT -p udp -j blocked\n-A blocked -j DROP\nCOMMIT\n", 0,
     Verdict::Problem, "\"-A blocked -j DROP\" of the chain filter blocked, reached from the input chain filter INPUT"},
    {"iptables back from a chain that ends undecided, past a LOG target", "iptables",
     "*filter\n:INPUT DROP [0:0]\n:log-in - [0:0]\n-A INPUT -j log-in\n-A INPUT -p udp --sport 192 -j ACCEPT\n"
     "-A log-in -j LOG --log-prefix in\nCOMMIT\n",
     0, Verdict::Ok},
    {"iptables RETURN goes back before the drop", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n:sub - [0:0]\n-A INPUT -j sub\n-A sub -p udp -j RETURN\n-A sub -j DROP\nCOMMIT\n",
     0, Verdict::Ok},
    {"nft goto does not come back: the policy decides", "nft",
     "table ip filter {\n\tchain input {\n\t\ttype filter hook input priority 0; policy drop;\n"
     "\t\tgoto quiet\n\t\tudp sport 192 accept\n\t}\n\tchain quiet {\n\t\tcounter\n\t}\n}\n",
     0, Verdict::Problem, "policy"},
    {"iptables goto does not come back: the policy decides", "iptables",
     "*filter\n:INPUT DROP [0:0]\n:quiet - [0:0]\n-A INPUT -g quiet\n-A INPUT -p udp -j ACCEPT\nCOMMIT\n", 0,
     Verdict::Problem, "policy"},
    {"iptables a jump that may not apply is passed over", "iptables",
     "*filter\n:INPUT DROP [0:0]\n:allow - [0:0]\n-A INPUT -i eth0 -j allow\n-A allow -j ACCEPT\nCOMMIT\n", 0,
     Verdict::Problem},
    // A chain that cannot be followed gives no verdict rather than the policy's.
    {"iptables jump to a chain not in the rules read", "iptables",
     "*filter\n:INPUT DROP [0:0]\n-A INPUT -j ufw-user-input\nCOMMIT\n", 0, Verdict::Unknown, "ufw-user-input"},
    {"nft jump to a chain not in the table", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tjump elsewhere\n\t}\n}\ntable inet other {\n\tchain elsewhere {\n\t\taccept\n\t}\n}\n",
     0, Verdict::Unknown, "elsewhere"},
    {"nft chains that jump to each other", "nft",
     "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
     "\t\tjump a\n\t}\n\tchain a {\n\t\tjump b\n\t}\n\tchain b {\n\t\tjump a\n\t}\n}\n",
     0, Verdict::Unknown},
    {"iptables unknown in one chain, a drop in another", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -j gone\nCOMMIT\n*filter\n:INPUT DROP [0:0]\nCOMMIT\n", 0,
     Verdict::Problem},
};

// Returns the first finding with that check name, or null. The pointer points into `all`, so it
// has to be taken again after the vector is reassigned, as the socket test does after each
// Diagnose.
const Finding* FindingOf(const std::vector<Finding>& all, const std::string& check) {
  for (const Finding& f : all)
    if (f.check == check) return &f;
  return nullptr;
}

}  // namespace

// 192 is passed as the device port to match the "sport 192" rules. A reason must come back for
// every verdict, Ok included.
TEST(Doctor, FirewallRulesAsTheyTreatAReplyFromTheDevicePort) {
  for (const FirewallCase& c : kFirewallCases) {
    std::string why;
    EXPECT_EQ(FirewallVerdict(c.tool, c.rules, c.port, 192, why), c.expected) << c.name << ": " << why;
    EXPECT_FALSE(why.empty()) << c.name;
    // An empty whyHas is found at position 0 of any string, so this check only bites for the cases
    // that set it. For the jumped-to drop case, that text is the rule, its chain and the input
    // chain it was reached from.
    EXPECT_NE(why.find(c.whyHas), std::string::npos) << c.name << ": " << why;
  }
}

// The table fixes the rule: each interface's effective value is the larger of "all" and its own,
// and only 1 is a Problem. For example, all=1 with eth0=2 gives 2, which is Ok, while eth1=0 gives
// 1, a Problem.
TEST(Doctor, StrictReversePathFilteringIsAProblemWhereverItIsSet) {
  HostFacts f;
  f.interfaces = {NetInterface{"eth0", 2, "10.1.0.1", 0, 0, false}, NetInterface{"eth1", 3, "10.2.0.1", 0, 0, false}};
  struct {
    int all, eth0, eth1;
    Verdict v0, v1;
  } cases[] = {
      {0, 0, 1, Verdict::Ok, Verdict::Problem},
      {1, 0, 0, Verdict::Problem, Verdict::Problem},  // "all" strict wins over a loose interface
      {1, 2, 0, Verdict::Ok, Verdict::Problem},       // the larger value applies
      {0, 2, 0, Verdict::Ok, Verdict::Ok},
  };
  for (const auto& c : cases) {
    f.rpFilterAll = c.all;
    // f is reused, so the map is replaced whole each round and no value from an earlier case
    // carries over.
    f.rpFilter = {{"eth0", c.eth0}, {"eth1", c.eth1}};
    auto found = Diagnose(f);
    ASSERT_TRUE(FindingOf(found, "rp_filter eth0") && FindingOf(found, "rp_filter eth1"));
    // The three values are streamed with no separator, e.g. "120" for the third row, to name the
    // failing case.
    EXPECT_EQ(FindingOf(found, "rp_filter eth0")->verdict, c.v0) << c.all << c.eth0 << c.eth1;
    EXPECT_EQ(FindingOf(found, "rp_filter eth1")->verdict, c.v1) << c.all << c.eth0 << c.eth1;
    if (c.v1 == Verdict::Problem) {
      // For a Problem, the line must name that interface's own sysctl and the value 2, which the
      // table treats as Ok.
      EXPECT_NE(FindingOf(found, "rp_filter eth1")->Line().find("net.ipv4.conf.eth1.rp_filter=2"), std::string::npos);
    }
  }
}

// A default HostFacts stands for nothing gathered. With no readable ruleset, the firewall is
// Unknown. The exact line pins the wording: each tool's state in the order read (nft's error text,
// then "not installed"), followed by both pieces of advice.
TEST(Doctor, SaysWhatItCouldNotTellAndWhatIsMissing) {
  HostFacts f;  // nothing known: no interface, no sysctls, no rules, no socket
  f.firewall = {{"nft", FirewallRead::State::Failed, "", "Operation not permitted (you must be root)"},
                {"iptables", FirewallRead::State::NotInstalled, "", ""}};
  // A socket error alone makes the socket finding a Problem. The receive buffer stays Unknown
  // while rmemMax is unset.
  f.socketError = "Permission denied";
  auto found = Diagnose(f);
  ASSERT_TRUE(FindingOf(found, "interfaces") && FindingOf(found, "firewall") && FindingOf(found, "socket") &&
              FindingOf(found, "receive buffer"));
  EXPECT_EQ(FindingOf(found, "interfaces")->verdict, Verdict::Problem);
  EXPECT_NE(FindingOf(found, "interfaces")->Line().find("no usable interface"), std::string::npos);
  EXPECT_EQ(FindingOf(found, "firewall")->verdict, Verdict::Unknown);
  EXPECT_EQ(FindingOf(found, "firewall")->Line(),
            "firewall: could not tell: could not tell whether inbound UDP to an ephemeral port is let in (nft: "
            "Operation not permitted (you must be root); iptables: not installed). Fix: run tervanectl doctor as root "
            "to read the rules, or let in UDP from source port 192 (see --source-port)");
  EXPECT_EQ(FindingOf(found, "socket")->verdict, Verdict::Problem);
  EXPECT_EQ(FindingOf(found, "receive buffer")->verdict, Verdict::Unknown);

  // With a limit known, the receive buffer becomes a Warning whose line quotes that number and a
  // sysctl command to raise it.
  f.rmemMax = 212992;
  auto again = Diagnose(f);
  const Finding* buf = FindingOf(again, "receive buffer");
  EXPECT_EQ(buf->verdict, Verdict::Warning);
  EXPECT_NE(buf->Line().find("212992"), std::string::npos);
  EXPECT_NE(buf->Line().find("sysctl -w net.core.rmem_max="), std::string::npos);
}

// Only root and the tool reads vary. With nothing installed, the advice is to install nftables,
// root or not. A root run whose tool failed gets the source-port advice. A refused non-root run is
// told to run as root. The line must never carry a "sh: " text.
TEST(Doctor, TellsRootAndMissingToolsApart) {
  struct Case {
    const char* what;
    bool root;
    std::vector<FirewallRead> reads;
    std::string fix;  // the start of the firewall's fix
  };
  using S = FirewallRead::State;
  const Case cases[] = {
      {"root, nothing installed",
       true,
       {{"nft", S::NotInstalled, "", ""}, {"iptables", S::NotInstalled, "", ""}},
       "install nftables for doctor to read the rules"},
      {"user, nothing installed",
       false,
       {{"nft", S::NotInstalled, "", ""}, {"iptables", S::NotInstalled, "", ""}},
       "install nftables for doctor to read the rules"},
      {"root, the tool failed",
       true,
       {{"nft", S::Failed, "", "netlink: Error: cache initialization failed"}},
       "let in UDP from source port 192"},
      {"user, the tool refused",
       false,
       {{"nft", S::Failed, "", "Operation not permitted (you must be root)"}},
       "run tervanectl doctor as root"},
  };
  for (const Case& c : cases) {
    HostFacts f;
    f.root = c.root;
    f.firewall = c.reads;
    const auto found = Diagnose(f);
    const Finding* fw = FindingOf(found, "firewall");
    ASSERT_NE(nullptr, fw);
    EXPECT_EQ(Verdict::Unknown, fw->verdict) << c.what;
    // find returning 0 means `fix` starts with the expected text, not merely contains it.
    EXPECT_EQ(0u, fw->fix.find(c.fix)) << c.what << ": " << fw->fix;
    EXPECT_EQ(std::string::npos, fw->Line().find("sh: ")) << c.what;
  }
  // Rules read by one tool decide, whatever the other said.
  HostFacts f;
  // The only drop is in an ip6 table, which an IPv4 reply never meets. So one read tool is enough
  // for Ok rather than Unknown, with no iptables read given.
  f.firewall = {{"nft", S::Read,
                 "table ip6 filter {\n\tchain input {\n\t\ttype filter hook input priority 0; "
                 "policy drop;\n\t}\n}\n",
                 ""}};
  const auto found = Diagnose(f);
  EXPECT_EQ(Verdict::Ok, FindingOf(found, "firewall")->verdict);
}

// The verdict stays a Problem, but the detail depends on the errno and the port. EACCES on port
// 100 names the privileged range and must not contain "free". EADDRINUSE on 40000 names another
// program.
TEST(Doctor, NamesAPrivilegedPortForAnOrdinaryUserAndAPortInUse) {
  HostFacts f;
  f.sourcePort = 100;
  f.socketErrno = EACCES;
  f.socketError = "Permission denied";
  auto found = Diagnose(f);
  const Finding* sock = FindingOf(found, "socket");
  EXPECT_EQ(Verdict::Problem, sock->verdict);
  EXPECT_NE(std::string::npos, sock->detail.find("privileged port (below 1024)")) << sock->Line();
  EXPECT_EQ(std::string::npos, sock->Line().find("free")) << sock->Line();

  f.sourcePort = 40000;
  f.socketErrno = EADDRINUSE;
  f.socketError = "Address already in use";
  found = Diagnose(f);
  sock = FindingOf(found, "socket");
  EXPECT_NE(std::string::npos, sock->detail.find("in use by another program")) << sock->Line();

  // Tervane's own socket holding the port is no fault.
  f.sourcePortHeldByCaller = true;
  // socketErrno and socketError from the previous case are still set. So Ok here must come from
  // the held flag together with the opened socket, not from an absent error.
  f.socketOpened = true;
  found = Diagnose(f);
  sock = FindingOf(found, "socket");
  EXPECT_EQ(Verdict::Ok, sock->verdict);
  EXPECT_NE(std::string::npos, sock->detail.find("held by this program's socket")) << sock->Line();
}

// mine keeps its port bound, so the first gather cannot open a socket there. Setting
// sourcePortHeldByCaller makes the same gather report socketOpened and carry the flag into
// HostFacts.
TEST(Doctor, GathersOnlyTheInterfacesAskedForAndTrustsTheCallersPort) {
  // A port held by a socket of ours: the trial does not fail on it.
  UdpSocket mine;
  ASSERT_TRUE(mine.Open(0));
  const std::uint16_t port = mine.LocalPort();
  HostCheckOptions o;
  o.sourcePort = port;
  EXPECT_FALSE(GatherHostFacts(o).socketOpened) << "the port is taken";
  o.sourcePortHeldByCaller = true;
  const HostFacts held = GatherHostFacts(o);
  EXPECT_TRUE(held.socketOpened) << held.socketError;
  EXPECT_TRUE(held.sourcePortHeldByCaller);

  // A list naming no existing interface leaves both the interfaces and the rp_filter map empty, so
  // rp_filter is only read for interfaces that were gathered.
  o.interfaces = {"no-such-interface"};
  EXPECT_TRUE(GatherHostFacts(o).interfaces.empty());
  EXPECT_TRUE(GatherHostFacts(o).rpFilter.empty());
}

// The search text is given directly, not taken from the environment. A name found nowhere gives an
// empty string, and a directory that does not exist is passed over on the way to sh.
TEST(Doctor, FindsProgramsWithoutAShell) {
  EXPECT_EQ("", FindProgram("no-such-tool-of-tervane", "/usr/bin:/bin"));
  EXPECT_NE("", FindProgram("sh", "/nonexistent:/usr/bin:/bin"));
}
