// doctor's firewall verdict against the kernel's own: rulesets loaded with
// nft into this test's private network namespace, and a datagram from the
// device port sent to 127.0.0.1 to see whether it really arrives. Exits 77
// (skipped) where nft is not installed or may not load rules.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Doctor.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "UdpSocket.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

// The device port as this test binds it; the rulesets below match "sport 192", so the two must
// agree. It is below 1024, so binding it normally needs the root that SetUp requires.
constexpr std::uint16_t kDevicePortHere = 192;
// Used both as the receiver's port and as doctor's sourcePort, so the kernel and doctor judge the
// same datagram. The anonymous-set case covers it with 39990-40010; the "another port" case lets
// in only 40001.
constexpr std::uint16_t kReplyPort = 40000;

class DoctorKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    nft_ = FindProgram("nft", path ? path : "");
    // Any of three conditions skips the whole process with 77: nft missing from PATH, not running
    // as root, or a flush that fails. std::_Exit ends at once, without destructors or gtest's
    // report.
    if (nft_.empty() || ::geteuid() != 0 || RunProcess({nft_, "flush", "ruleset"}).exitCode != 0) {
      std::fprintf(stderr, "nft is not installed or may not load rules here: skipped\n");
      std::_Exit(77);
    }
  }
  // Flushing here leaves the namespace without rules for whatever runs next.
  void TearDown() override { RunProcess({nft_, "flush", "ruleset"}); }

  void Load(const std::string& ruleset) {
    // Flushing before each load keeps tables from an earlier case from stacking with the new one;
    // the "no rules" case depends on it.
    ASSERT_EQ(0, RunProcess({nft_, "flush", "ruleset"}).exitCode);
    const std::string file = dir_.Write("rules.nft", ruleset);
    const ProcessResult r = RunProcess({nft_, "-f", file});
    ASSERT_EQ(0, r.exitCode) << r.err;
  }

  // Whether a datagram from the device port reaches a socket on kReplyPort.
  bool KernelLetsReplyIn() {
    UdpSocket receiver, device;
    EXPECT_TRUE(receiver.Open(kReplyPort));
    EXPECT_TRUE(device.Open(kDevicePortHere));
    // The datagram goes to loopback with source port 192 and destination kReplyPort, so it meets
    // the input hook the way a device's reply to doctor's port would.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kReplyPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_TRUE(device.SendTo("A-1/reply", to));
    pollfd p{receiver.fd(), POLLIN, 0};
    // A drop or a reject leaves the receiver with nothing to read, so poll returns 0 after half a
    // second, which counts as not let in.
    return ::poll(&p, 1, 500) == 1;
  }

  // Gathers facts from the live namespace, so nft reads the ruleset just loaded. Returns the
  // "firewall" finding's verdict and keeps its line for the failure message, or Unknown when
  // Diagnose gives no such finding.
  Verdict DoctorSays() {
    HostCheckOptions o;
    o.sourcePort = kReplyPort;
    o.devicePort = kDevicePortHere;
    const HostFacts facts = GatherHostFacts(o);
    for (const Finding& f : Diagnose(facts)) {
      if (f.check == "firewall") {
        verdictLine_ = f.Line();
        return f.verdict;
      }
    }
    return Verdict::Unknown;
  }

  std::string nft_;
  std::string verdictLine_;
  TempDir dir_{"doctor-kernel"};
};

}  // namespace

TEST_F(DoctorKernel, AgreesWithTheKernel) {
  struct Case {
    const char* what;
    const char* ruleset;
  };
  const Case cases[] = {
      {"no rules", ""},
      {"an accepting inet chain and a dropping ip chain",
       "table inet filter {\n chain input {\n  type filter hook input priority 0; policy accept;\n"
       "  udp sport 192 accept\n }\n}\n"
       "table ip guard {\n chain in {\n  type filter hook input priority 10; policy drop;\n }\n}\n"},
      {"a dropping ip6 table only",
       "table ip6 filter {\n chain input {\n  type filter hook input priority 0; policy drop;\n }\n}\n"},
      {"a drop policy with the port in an anonymous set",
       "table inet filter {\n chain input {\n  type filter hook input priority 0; policy drop;\n"
       "  udp dport { 53, 39990-40010 } accept\n }\n}\n"},
      {"a drop policy with another port let in",
       "table inet filter {\n chain input {\n  type filter hook input priority 0; policy drop;\n"
       "  udp dport 40001 accept\n }\n}\n"},
      {"a reject rule for the device port",
       "table ip filter {\n chain input {\n  type filter hook input priority 0; policy accept;\n"
       "  udp sport 192 reject\n }\n}\n"},
  };
  for (const Case& c : cases) {
    Load(c.ruleset);
    const bool arrives = KernelLetsReplyIn();
    const Verdict said = DoctorSays();
    // The kernel decides what is expected: arrival must give Ok and loss Problem, so an Unknown or
    // Warning from doctor fails the case either way.
    EXPECT_EQ(arrives ? Verdict::Ok : Verdict::Problem, said) << c.what << ": " << verdictLine_;
  }
}
