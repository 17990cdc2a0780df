// The checks of `doctor` on facts given to them: firewall rules of both
// tools, reverse-path filtering, and what is said when nothing is known.
#include <gtest/gtest.h>

#include "Doctor.h"

using namespace tervane;

namespace {

struct FirewallCase {
  const char* name;
  const char* tool;
  const char* rules;
  std::uint16_t port;
  Verdict expected;
};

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
    {"iptables tcp drop does not matter", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p tcp -j DROP\nCOMMIT\n", 0, Verdict::Ok},
    {"iptables catch-all reject", "iptables",
     "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p tcp --dport 22 -j ACCEPT\n-A INPUT -j REJECT\nCOMMIT\n", 40000,
     Verdict::Problem},
    {"iptables drop policy in the nat table only", "iptables", "*nat\n:INPUT DROP [0:0]\nCOMMIT\n", 0, Verdict::Ok},
};

const Finding* FindingOf(const std::vector<Finding>& all, const std::string& check) {
  for (const Finding& f : all)
    if (f.check == check) return &f;
  return nullptr;
}

}  // namespace

TEST(Doctor, FirewallRulesAsTheyTreatAReplyFromTheDevicePort) {
  for (const FirewallCase& c : kFirewallCases) {
    std::string why;
    EXPECT_EQ(FirewallVerdict(c.tool, c.rules, c.port, 192, why), c.expected) << c.name << ": " << why;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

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
    f.rpFilter = {{"eth0", c.eth0}, {"eth1", c.eth1}};
    auto found = Diagnose(f);
    ASSERT_TRUE(FindingOf(found, "rp_filter eth0") && FindingOf(found, "rp_filter eth1"));
    EXPECT_EQ(FindingOf(found, "rp_filter eth0")->verdict, c.v0) << c.all << c.eth0 << c.eth1;
    EXPECT_EQ(FindingOf(found, "rp_filter eth1")->verdict, c.v1) << c.all << c.eth0 << c.eth1;
    if (c.v1 == Verdict::Problem) {
      EXPECT_NE(FindingOf(found, "rp_filter eth1")->Line().find("net.ipv4.conf.eth1.rp_filter=2"), std::string::npos);
    }
  }
}

TEST(Doctor, SaysWhatItCouldNotTellAndWhatIsMissing) {
  HostFacts f;  // nothing known: no interface, no sysctls, no rules, no socket
  f.firewallWhyUnread = "nft: permission denied";
  f.socketError = "Permission denied";
  auto found = Diagnose(f);
  ASSERT_TRUE(FindingOf(found, "interfaces") && FindingOf(found, "firewall") && FindingOf(found, "socket") &&
              FindingOf(found, "receive buffer"));
  EXPECT_EQ(FindingOf(found, "interfaces")->verdict, Verdict::Problem);
  EXPECT_NE(FindingOf(found, "interfaces")->Line().find("no usable interface"), std::string::npos);
  EXPECT_EQ(FindingOf(found, "firewall")->verdict, Verdict::Unknown);
  EXPECT_NE(FindingOf(found, "firewall")->Line().find("could not tell"), std::string::npos);
  EXPECT_EQ(FindingOf(found, "socket")->verdict, Verdict::Problem);
  EXPECT_EQ(FindingOf(found, "receive buffer")->verdict, Verdict::Unknown);

  f.rmemMax = 212992;
  auto again = Diagnose(f);
  const Finding* buf = FindingOf(again, "receive buffer");
  EXPECT_EQ(buf->verdict, Verdict::Warning);
  EXPECT_NE(buf->Line().find("212992"), std::string::npos);
  EXPECT_NE(buf->Line().find("sysctl -w net.core.rmem_max="), std::string::npos);
}
