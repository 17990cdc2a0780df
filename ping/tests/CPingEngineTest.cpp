#include "CPingEngine.h"

#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CPingWorker.h"
#include "IcmpEcho.h"
#include "NetworkFixtures.h"
#include "NetworkNamespace.h"
#include "PingStatistics.h"
#include "RecordingSink.h"

namespace tervane {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::RecordingSink;
using testing::SinkEvent;

// Routed to loopback inside the namespace but not an address of this host:
// requests to it are dropped and never answered.
constexpr const char* kSilentAddress = "192.0.2.1";

const char* KindName(CPingEngine::SocketKind kind) { return kind == CPingEngine::SocketKind::Raw ? "Raw" : "Datagram"; }

const SinkEvent kNothingSent{kPingLineSummary, "Sent = 0, Received = 0, Lost = 0 (0% loss)"};

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::InPrivateNetwork()) GTEST_SKIP() << "runs only in a private network namespace";
  }
};

class EngineKindTest : public ::testing::TestWithParam<CPingEngine::SocketKind> {
 protected:
  void SetUp() override {
    if (!testing::InPrivateNetwork()) GTEST_SKIP() << "runs only in a private network namespace";
    engine.SetRawSocketAllowed(GetParam() == CPingEngine::SocketKind::Raw);
  }
  std::vector<SinkEvent> Run(std::uint32_t count, const std::string& host) {
    engine.Ping(count, host, &sink);
    EXPECT_EQ(engine.LastSocketKind(), GetParam());
    return sink.events();
  }
  CPingEngine engine;
  RecordingSink sink;
};

TEST_P(EngineKindTest, ThreeRequestsToLoopbackAreAnswered) {
  const auto events = Run(3, "127.0.0.1");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], (SinkEvent{kPingLineHeader, "Pinging 127.0.0.1 [127.0.0.1] with 32 bytes of data:"}));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(events[i].kind, kPingLineReply);
    EXPECT_THAT(events[i].text, MatchesRegex("Reply\\[" + std::to_string(i) +
                                             "\\] from: 127\\.0\\.0\\.1: bytes=32 time=[0-9]+ms TTL=64"));
  }
  EXPECT_EQ(events[4].kind, kPingLineSummary);
  EXPECT_THAT(events[4].text, MatchesRegex("Sent = 3, Received = 3, Lost = 0 \\(0% loss\\), Minimum = [0-9]+ms, "
                                           "Maximum = [0-9]+ms, Average = [0-9]+ms"));
  EXPECT_EQ(events[5], (SinkEvent{SinkEvent::kDone, "1"}));
}

TEST_P(EngineKindTest, HeaderShowsTheHostAsGivenAndTheAddressResolved) {
  const auto events = Run(0, "localhost");
  EXPECT_THAT(events, ElementsAre(SinkEvent{kPingLineHeader, "Pinging localhost [127.0.0.1] with 32 bytes of data:"},
                                  kNothingSent, SinkEvent{SinkEvent::kDone, "1"}));
}

TEST_P(EngineKindTest, CountZeroSendsNothing) {
  const auto events = Run(0, "127.0.0.1");
  EXPECT_THAT(events, ElementsAre(SinkEvent{kPingLineHeader, "Pinging 127.0.0.1 [127.0.0.1] with 32 bytes of data:"},
                                  kNothingSent, SinkEvent{SinkEvent::kDone, "1"}));
}

// What the resolver says about `host`, as the line's detail gives it.
std::string ResolverSays(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (found != nullptr) freeaddrinfo(found);
  return "Resolver: " + std::string(code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code));
}

TEST_P(EngineKindTest, UnresolvableHostEndsWithoutHeaderAndSaysWhy) {
  const auto events = Run(3, "no-such-host.invalid");
  EXPECT_THAT(events, ElementsAre(SinkEvent{kPingLineError, "Host not found: no-such-host.invalid",
                                            ResolverSays("no-such-host.invalid")},
                                  SinkEvent{SinkEvent::kDone, "0"}));
}

// A host text far longer than any line buffer, in labels a resolver takes.
std::string LongHostName() {
  std::string name;
  for (int i = 0; i < 12; ++i) name += std::string(60, static_cast<char>('a' + i)) + ".";
  return name + "test";
}

TEST_P(EngineKindTest, LongHostNamesAreShownWhole) {
  const std::string host = LongHostName();
  EXPECT_THAT(Run(1, host), ElementsAre(SinkEvent{kPingLineError, "Host not found: " + host, ResolverSays(host)},
                                        SinkEvent{SinkEvent::kDone, "0"}));
}

TEST_P(EngineKindTest, SilentAddressTimesOut) {
  const auto events = Run(2, kSilentAddress);
  EXPECT_THAT(events, ElementsAre(SinkEvent{kPingLineHeader, "Pinging 192.0.2.1 [192.0.2.1] with 32 bytes of data:"},
                                  SinkEvent{kPingLineTimedOut, "Request Timed Out"},
                                  SinkEvent{kPingLineTimedOut, "Request Timed Out"},
                                  SinkEvent{kPingLineSummary, "Sent = 2, Received = 0, Lost = 2 (100% loss)"},
                                  SinkEvent{SinkEvent::kDone, "1"}));
}

// A host on the segment that does not answer its neighbour query: each
// request gets its own line naming who reported it, and counts as an error.
TEST_P(EngineKindTest, AHostThatIsNotThereIsReportedUnreachable) {
  testing::DeadNeighbour segment;
  ASSERT_TRUE(segment.ok()) << segment.error();
  const std::string reply =
      std::string("from: ") + testing::DeadNeighbour::kReporter + ": Destination host unreachable";
  EXPECT_THAT(
      Run(2, testing::DeadNeighbour::kAddress),
      ElementsAre(SinkEvent{kPingLineHeader, "Pinging 10.99.0.2 [10.99.0.2] with 32 bytes of data:"},
                  SinkEvent{kPingLineError, "Reply[1] " + reply}, SinkEvent{kPingLineError, "Reply[2] " + reply},
                  SinkEvent{kPingLineSummary, "Sent = 2, Received = 0, Errors = 2, Lost = 2 (100% loss)"},
                  SinkEvent{SinkEvent::kDone, "1"}));
}

// Watches what reaches this host over ICMP, as the kernel hands it to a raw
// socket: the whole IP datagram.
class IcmpCapture {
 public:
  IcmpCapture() : m_fd(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)) {}
  ~IcmpCapture() {
    if (m_fd >= 0) close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  // The ICMP part of every echo request queued so far.
  std::vector<std::vector<std::uint8_t>> EchoRequests() {
    std::vector<std::vector<std::uint8_t>> found;
    std::uint8_t buf[2048];
    for (;;) {
      const long n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      const std::size_t headerLength = (buf[0] & 0x0F) * 4u;
      if (static_cast<std::size_t>(n) <= headerLength) continue;
      if (buf[headerLength] != 8) continue;
      found.emplace_back(buf + headerLength, buf + n);
    }
    return found;
  }

 private:
  int m_fd;
};

TEST_P(EngineKindTest, RequestsAsSentCarryGrowingNumbersAcrossRuns) {
  IcmpCapture capture;
  ASSERT_TRUE(capture.ok());
  engine.Ping(2, "127.0.0.1", &sink);
  engine.Ping(1, "127.0.0.1", &sink);
  const auto requests = capture.EchoRequests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    ASSERT_EQ(r.size(), 45u);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[8], 0);
    EXPECT_EQ(InternetChecksum(r.data(), r.size()), 0);
    EXPECT_EQ(std::string(r.begin() + 13, r.end()), " !\"#$%&'()*+,-./0123456789:;<=>?");
  }
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(static_cast<std::uint16_t>(ReadLe16(&requests[i][6]) - ReadLe16(&requests[i - 1][6])), 1)
        << "sequence of request " << i;
    if (GetParam() == CPingEngine::SocketKind::Raw) {
      // The datagram socket puts its own identifier in; a raw socket sends ours.
      EXPECT_EQ(static_cast<std::uint16_t>(ReadLe16(&requests[i][4]) - ReadLe16(&requests[i - 1][4])), 1)
          << "identifier of request " << i;
    }
  }
  if (GetParam() == CPingEngine::SocketKind::Raw) {
    EXPECT_EQ(ReadLe16(&requests[0][4]), ReadLe16(&requests[0][6]));
  }
}

// Sends an ICMP message of our own making to 127.0.0.1, as another
// exchange on this host might.
bool InjectIcmp(const std::vector<std::uint8_t>& message) {
  const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const long sent = sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
  return sent == static_cast<long>(message.size());
}

std::vector<std::uint8_t> EchoReplyStamped(std::uint32_t stamp, std::size_t length) {
  EchoRequest r = BuildEchoRequest(0x7777, 0x7777, stamp);
  r[0] = 0;  // echo reply
  r[2] = r[3] = 0;
  const std::uint16_t sum = InternetChecksum(r.data(), length);
  std::memcpy(&r[2], &sum, 2);
  return {r.begin(), r.begin() + static_cast<long>(length)};
}

class RawEngineTest : public NetworkTest {
 protected:
  // Pings the silent address once and, while the engine waits, hands it
  // `message` from elsewhere.
  std::vector<SinkEvent> PingSilentWhileInjecting(const std::vector<std::uint8_t>& message) {
    CPingWorker worker;
    worker.Start(1, kSilentAddress, &sink);
    // The header is posted once the socket is open and just before the
    // request goes out, so the message is queued for the engine.
    EXPECT_TRUE(sink.WaitEvents(1));
    EXPECT_TRUE(InjectIcmp(message));
    EXPECT_TRUE(sink.WaitRuns(1));
    EXPECT_EQ(worker.engine().LastSocketKind(), CPingEngine::SocketKind::Raw);
    return sink.events();
  }
  RecordingSink sink;
};

struct ForeignCase {
  const char* name;
  std::vector<std::uint8_t> message;
  friend void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }
};

class ForeignMessageTest : public RawEngineTest, public ::testing::WithParamInterface<ForeignCase> {};

// Only the pinged address answers, and only with the echo of this request:
// whatever else reaches the socket during the wait is passed over.
TEST_P(ForeignMessageTest, IsNotTakenForTheReply) {
  EXPECT_THAT(PingSilentWhileInjecting(GetParam().message),
              ElementsAre(SinkEvent{kPingLineHeader, "Pinging 192.0.2.1 [192.0.2.1] with 32 bytes of data:"},
                          SinkEvent{kPingLineTimedOut, "Request Timed Out"},
                          SinkEvent{kPingLineSummary, "Sent = 1, Received = 0, Lost = 1 (100% loss)"},
                          SinkEvent{SinkEvent::kDone, "1"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignMessageTest,
                         ::testing::Values(ForeignCase{"EchoReplyOfAnotherExchange",
                                                       EchoReplyStamped(TickCount(), kEchoRequestSize)},
                                           // 20 bytes of IP header and 8 of ICMP: no time stamp in it.
                                           ForeignCase{"TooShortForTheTimeStamp", EchoReplyStamped(0, 8)}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Sockets, EngineKindTest,
                         ::testing::Values(CPingEngine::SocketKind::Raw, CPingEngine::SocketKind::Datagram),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// A ping run in a process of its own, started with Fork and collected with
// Lines: one text line per event, kinds in front.
class ChildPing {
 public:
  // Pings `host` `count` times in a child process, as the unprivileged user
  // nobody when `asNobody`; returns at once.
  void Fork(const char* host, std::uint32_t count, bool asNobody) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(pipeFds[0]);
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
      RecordingSink sink;
      CPingEngine engine;
      engine.Ping(count, host, &sink);
      std::string out = std::to_string(static_cast<int>(engine.LastSocketKind())) + "\n";
      for (const auto& e : sink.events()) out += std::to_string(e.kind) + " " + e.text + "\n";
      const bool written = write(pipeFds[1], out.data(), out.size()) == static_cast<long>(out.size());
      _exit(written ? 0 : 1);
    }
    close(pipeFds[1]);
    m_fd = pipeFds[0];
  }

  // Waits for the child; {"no such user"} when it could not become nobody.
  std::vector<std::string> Lines(CPingEngine::SocketKind* kindOut) {
    if (m_pid <= 0 || m_fd < 0) return {"fork failed"};
    std::string all;
    char buf[512];
    long n;
    while ((n = read(m_fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    close(m_fd);
    int status = 0;
    waitpid(m_pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {"no such user"};
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(all.substr(start, nl - start));
    if (lines.empty()) return {"child failed"};
    *kindOut = static_cast<CPingEngine::SocketKind>(std::stoi(lines.front()));
    lines.erase(lines.begin());
    return lines;
  }

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
};

std::vector<std::string> PingAsNobody(const char* host, CPingEngine::SocketKind* kindOut) {
  ChildPing child;
  child.Fork(host, 1, true);
  return child.Lines(kindOut);
}

class UnprivilegedTest : public NetworkTest {
 protected:
  void TearDown() override { testing::SetDatagramPingAllowed(true); }
};

TEST_F(UnprivilegedTest, WithoutRawRightsTheDatagramSocketIsUsed) {
  CPingEngine::SocketKind kind = CPingEngine::SocketKind::None;
  const auto lines = PingAsNobody("127.0.0.1", &kind);
  if (lines == std::vector<std::string>{"no such user"}) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(kind, CPingEngine::SocketKind::Datagram);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "1 Pinging 127.0.0.1 [127.0.0.1] with 32 bytes of data:");
  EXPECT_THAT(lines[1], MatchesRegex("2 Reply\\[1\\] from: 127\\.0\\.0\\.1: bytes=32 time=[0-9]+ms TTL=64"));
  EXPECT_EQ(lines[3], "-1 1");
}

TEST_F(UnprivilegedTest, WhenBothSocketsAreRefusedTheRunEndsWithTheSocketLine) {
  ASSERT_TRUE(testing::SetDatagramPingAllowed(false));
  CPingEngine::SocketKind kind = CPingEngine::SocketKind::Raw;
  const auto lines = PingAsNobody("127.0.0.1", &kind);
  if (lines == std::vector<std::string>{"no such user"}) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(kind, CPingEngine::SocketKind::None);
  // The refusal is followed by how to allow pings.
  EXPECT_THAT(lines, ElementsAre("0 socket() - WSAError: " + std::to_string(EACCES),
                                 "0 Pings need the raw-socket capability (setcap cap_net_raw+ep tolvex) "
                                 "or a group of this user in net.ipv4.ping_group_range",
                                 "-1 0"));
}

TEST_F(NetworkTest, DestroyingTheWorkerEndsTheRunInProgressAtOnce) {
  RecordingSink sink;
  std::chrono::steady_clock::duration stopping{};
  {
    std::optional<CPingWorker> worker(std::in_place);
    worker->Start(0, "127.0.0.1", &sink);
    ASSERT_TRUE(sink.WaitRuns(1));
    // 99 requests that are never answered would take 99 seconds.
    worker->Start(99, kSilentAddress, &sink);
    ASSERT_TRUE(sink.WaitEvents(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    worker.reset();
    stopping = std::chrono::steady_clock::now() - before;
  }
  // It did not sit the run out: far sooner than the 99 seconds it would take.
  EXPECT_LT(stopping, std::chrono::seconds(99) / 4);
  const auto events = sink.events();
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[3], (SinkEvent{kPingLineHeader, "Pinging 192.0.2.1 [192.0.2.1] with 32 bytes of data:"}));
  EXPECT_EQ(events.back(), (SinkEvent{SinkEvent::kDone, "1"}));
}

// getaddrinfo cannot be interrupted: a stop leaves the lookup behind rather
// than waiting for a resolver that never answers.
TEST_F(NetworkTest, DestroyingTheWorkerDoesNotWaitForANameLookup) {
  testing::SilentResolver resolver;
  ASSERT_TRUE(resolver.ok());
  RecordingSink sink;
  std::chrono::steady_clock::duration stopping{};
  {
    std::optional<CPingWorker> worker(std::in_place);
    worker->Start(1, "never-answered.example", &sink);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(sink.events().empty()) << "the lookup was answered";
    const auto before = std::chrono::steady_clock::now();
    worker.reset();
    stopping = std::chrono::steady_clock::now() - before;
  }
  // Far sooner than the resolver would have given up.
  EXPECT_LT(stopping, std::chrono::seconds(testing::SilentResolver::kGiveUpSeconds / 4));
  EXPECT_THAT(sink.events(), ElementsAre(SinkEvent{SinkEvent::kDone, "0"}));
}

TEST_F(NetworkTest, AStoppedEngineSendsNothingMore) {
  IcmpCapture capture;
  ASSERT_TRUE(capture.ok());
  CPingEngine engine;
  RecordingSink sink;
  engine.Stop();
  const auto before = std::chrono::steady_clock::now();
  engine.Ping(20, "127.0.0.1", &sink);
  // Twenty requests, a second apart, would take twenty seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20) / 4);
  EXPECT_TRUE(capture.EchoRequests().empty());
  // It does not even wait for the name: the run ends as one that did not resolve.
  EXPECT_THAT(sink.events(), ElementsAre(SinkEvent{SinkEvent::kDone, "0"}));
}

// Every reply line of a run to `address`: from that address, numbered in
// order, quick (nothing piled up), and as many as were asked for.
void ExpectOwnReplies(const std::vector<std::string>& lines, const std::string& address, int count) {
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count) + 3) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "1 Pinging " + address + " [" + address + "] with 32 bytes of data:");
  const std::regex reply("2 Reply\\[([0-9]+)\\] from: ([0-9.]+): bytes=32 time=([0-9]+)ms TTL=64");
  for (int i = 1; i <= count; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, reply)) << lines[i];
    EXPECT_EQ(m[1], std::to_string(i));
    EXPECT_EQ(m[2], address);
    EXPECT_LT(std::stoi(m[3]), 500) << lines[i];
  }
  EXPECT_THAT(lines[count + 1],
              ::testing::StartsWith(std::to_string(kPingLineSummary) + " Sent = " + std::to_string(count) +
                                    ", Received = " + std::to_string(count) + ", Lost = 0 (0% loss)"));
  EXPECT_EQ(lines.back(), "-1 1");
}

std::vector<std::string> AsLines(const std::vector<SinkEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& e : events) lines.push_back(std::to_string(e.kind) + " " + e.text);
  return lines;
}

struct PairCase {
  const char* name;
  const char* first;
  const char* second;
  friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.first << " and " << c.second; }
};

class TwoEnginesTest : public ::testing::TestWithParam<std::tuple<CPingEngine::SocketKind, PairCase>> {
 protected:
  void SetUp() override {
    if (!testing::InPrivateNetwork()) GTEST_SKIP() << "runs only in a private network namespace";
  }
};

// Each engine in a thread of its own, as two dialogs would run them.
TEST_P(TwoEnginesTest, EachTakesOnlyTheRepliesToItsOwnRequests) {
  const auto [kind, pair] = GetParam();
  constexpr int kCount = 3;
  CPingEngine first, second;
  first.SetRawSocketAllowed(kind == CPingEngine::SocketKind::Raw);
  second.SetRawSocketAllowed(kind == CPingEngine::SocketKind::Raw);
  RecordingSink firstSink, secondSink;
  std::thread other([&] { second.Ping(kCount, pair.second, &secondSink); });
  first.Ping(kCount, pair.first, &firstSink);
  other.join();
  EXPECT_EQ(first.LastSocketKind(), kind);
  ExpectOwnReplies(AsLines(firstSink.events()), pair.first, kCount);
  ExpectOwnReplies(AsLines(secondSink.events()), pair.second, kCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoEnginesTest,
    ::testing::Combine(::testing::Values(CPingEngine::SocketKind::Raw, CPingEngine::SocketKind::Datagram),
                       ::testing::Values(PairCase{"TwoAddresses", "127.0.0.1", "127.0.0.2"},
                                         PairCase{"OneAddress", "127.0.0.1", "127.0.0.1"})),
    [](const auto& info) { return std::string(KindName(std::get<0>(info.param))) + std::get<1>(info.param).name; });

// Two programs started together number their requests alike: the addresses
// alone tell their replies apart.
TEST_F(NetworkTest, TwoProcessesAtOnceEachListOnlyTheirOwnReplies) {
  constexpr int kCount = 3;
  ChildPing child;
  child.Fork("127.0.0.2", kCount, false);
  RecordingSink sink;
  CPingEngine engine;
  engine.Ping(kCount, "127.0.0.1", &sink);
  CPingEngine::SocketKind childKind = CPingEngine::SocketKind::None;
  const auto childLines = child.Lines(&childKind);
  EXPECT_EQ(engine.LastSocketKind(), CPingEngine::SocketKind::Raw);
  EXPECT_EQ(childKind, CPingEngine::SocketKind::Raw);
  ExpectOwnReplies(AsLines(sink.events()), "127.0.0.1", kCount);
  ExpectOwnReplies(childLines, "127.0.0.2", kCount);
}

// Answers the echo requests to 127.0.0.1 in place of the system, which is
// told to keep quiet: every fifth request goes unanswered, and the others
// after 20, 40, 60 and 80 ms.
class LossyResponder {
 public:
  LossyResponder() {
    m_fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    m_bQuiet = SetSystemAnswers(false);
    if (m_fd >= 0 && m_bQuiet) m_thread = std::thread([this] { Serve(); });
  }
  ~LossyResponder() {
    m_bDone = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    if (m_bQuiet) SetSystemAnswers(true);
  }
  bool ok() const { return m_thread.joinable(); }

 private:
  static bool SetSystemAnswers(bool answer) {
    std::ofstream ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    ignore << (answer ? "0" : "1") << '\n';
    ignore.flush();
    return static_cast<bool>(ignore);
  }

  void Serve() {
    int seen = 0;
    while (!m_bDone) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      std::uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const long n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) continue;
      const std::size_t headerLength = (buf[0] & 0x0F) * 4u;
      if (static_cast<std::size_t>(n) <= headerLength + 8 || buf[headerLength] != 8) continue;
      ++seen;
      if (seen % 5 == 0) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * (seen % 5)));
      std::vector<std::uint8_t> reply(buf + headerLength, buf + n);
      reply[0] = 0;
      reply[2] = reply[3] = 0;
      const std::uint16_t sum = InternetChecksum(reply.data(), reply.size());
      std::memcpy(&reply[2], &sum, 2);
      sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
  }

  int m_fd = -1;
  bool m_bQuiet = false;
  std::atomic<bool> m_bDone{false};
  std::thread m_thread;
};

TEST_P(EngineKindTest, SummaryCountsTheRepliesAndTheLoss) {
  LossyResponder responder;
  ASSERT_TRUE(responder.ok());
  const auto events = Run(5, "127.0.0.1");
  ASSERT_EQ(events.size(), 8u) << ::testing::PrintToString(AsLines(events));
  std::vector<int> times;
  const std::regex reply("Reply\\[([0-9]+)\\] from: 127\\.0\\.0\\.1: bytes=32 time=([0-9]+)ms TTL=64");
  for (int i = 1; i <= 4; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(events[i].text, m, reply)) << events[i].text;
    EXPECT_EQ(m[1], std::to_string(i));
    times.push_back(std::stoi(m[2]));
    EXPECT_GE(times.back(), 20 * i);
  }
  EXPECT_EQ(events[5], (SinkEvent{kPingLineTimedOut, "Request Timed Out"}));
  const int minimum = *std::min_element(times.begin(), times.end());
  const int maximum = *std::max_element(times.begin(), times.end());
  const int average = (times[0] + times[1] + times[2] + times[3]) / 4;
  EXPECT_EQ(events[6],
            (SinkEvent{kPingLineSummary, "Sent = 5, Received = 4, Lost = 1 (20% loss), Minimum = " +
                                             std::to_string(minimum) + "ms, Maximum = " + std::to_string(maximum) +
                                             "ms, Average = " + std::to_string(average) + "ms"}));
  EXPECT_EQ(events[7], (SinkEvent{SinkEvent::kDone, "1"}));
}

TEST(WorkerTest, DestroyedWithoutRunStopsAtOnce) {
  RecordingSink sink;
  { CPingWorker worker; }
  EXPECT_TRUE(sink.events().empty());
}

}  // namespace
}  // namespace tervane
