#include "CPingEngine.h"

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "IcmpEcho.h"
#include "PingStatistics.h"

namespace tervane {

namespace {

// The identifier and sequence counters live for the whole process, so a
// second run continues the numbers of the first.
std::mutex g_counterMutex;
std::uint32_t g_identifier = 1;
std::uint32_t g_sequence = 1;

constexpr int kWaitMs = 1000;
constexpr int kPauseAfterReplyMs = 1000;

// Said after a socket() line that was caused by a refusal.
constexpr const char* kPermissionHint =
    "Pings need the raw-socket capability (setcap cap_net_raw+ep tolvex) "
    "or a group of this user in net.ipv4.ping_group_range";

// As long as the text needs: a host name may be of any length.
std::string Format(const char* format, auto... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string Dotted(const in_addr& addr) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

}  // namespace

CPingEngine::CPingEngine() : m_stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPingEngine::~CPingEngine() {
  if (m_stopFd >= 0) close(m_stopFd);
}

void CPingEngine::Stop() {
  m_bStopped = true;
  const std::uint64_t one = 1;
  if (m_stopFd >= 0) (void)!write(m_stopFd, &one, sizeof one);
}

void CPingEngine::Ping(std::uint32_t count, const std::string& host, PingLineSink* sink) {
  m_pSink = sink;

  const int sock = OpenSocket();
  if (sock < 0) {
    const int error = errno;
    ReportError("socket()", error);
    if (error == EACCES || error == EPERM) PostLine(kPingLineError, kPermissionHint);
    m_pSink->PostDone(0);
    return;
  }

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    PostLine(kPingLineError, Format("Host not found: %s", host.c_str()));
    m_pSink->PostDone(0);
    CloseSocket(sock);
    return;
  }
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = 0;
  destination.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);

  PostLine(kPingLineHeader, Format("Pinging %s [%s] with %d bytes of data:", host.c_str(),
                                   Dotted(destination.sin_addr).c_str(),
                                   static_cast<int>(kEchoDataSize)));

  PingStatistics statistics;
  bool stopped = m_bStopped;
  for (std::uint32_t i = 0; i < count && !stopped; ++i) {
    Request request;
    SendEcho(sock, destination, &request);
    // Everything the socket hands over that is not the answer to this very
    // request (the replies other programs receive, late answers) is passed
    // over within the same second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    WaitResult wait;
    ReadResult read = ReadResult::NotOurs;
    sockaddr_in source{};
    int ttl = 0;
    std::uint32_t stamp = 0;
    while ((wait = WaitReply(sock, MillisecondsLeft(deadline))) == WaitResult::Ready) {
      read = ReadReply(sock, destination, request, &source, &ttl, &stamp);
      if (read != ReadResult::NotOurs) break;
    }
    if (wait == WaitResult::Stopped) break;
    if (wait == WaitResult::Failed) {
      ReportError("select()", errno);
      break;
    }
    if (wait == WaitResult::TimedOut) {
      statistics.AddLost();
      PostLine(kPingLineTimedOut, "Request Timed Out");
      continue;
    }
    const std::uint32_t now = TickCount();
    // A failed receive was reported by ReadReply and has nothing to show; the
    // pause that follows an answer is kept.
    if (read == ReadResult::Ok) {
      const std::uint32_t elapsed = ElapsedTicks(now, stamp);
      statistics.AddReply(elapsed);
      PostLine(kPingLineReply,
               Format("Reply[%d] from: %s: bytes=%d time=%ldms TTL=%d", static_cast<int>(i + 1),
                      Dotted(source.sin_addr).c_str(), static_cast<int>(kEchoDataSize),
                      static_cast<long>(elapsed), ttl));
    } else {
      statistics.AddLost();
    }
    stopped = !Pause(kPauseAfterReplyMs);
  }

  PostLine(kPingLineSummary, statistics.Text());
  m_pSink->PostDone(1);
  CloseSocket(sock);
}

int CPingEngine::OpenSocket() {
  m_kind = SocketKind::None;
  if (m_bRawAllowed) {
    const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (raw >= 0) {
      // A raw socket sees every ICMP message that reaches this host,
      // including echo requests addressed to it (on loopback: our own, just
      // sent). Those are never answers and are not even queued; the rest is
      // sorted out by ReadReply.
      icmp_filter filter{};
      filter.data = 1u << ICMP_ECHO;
      setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
      m_kind = SocketKind::Raw;
      return raw;
    }
    if (errno != EPERM && errno != EACCES) return -1;
  }
  const int dgram = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (dgram < 0) return -1;
  const int on = 1;
  if (setsockopt(dgram, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
    const int error = errno;
    close(dgram);
    errno = error;
    return -1;
  }
  m_kind = SocketKind::Datagram;
  return dgram;
}

long CPingEngine::SendEcho(int sock, const sockaddr_in& destination, Request* request) {
  std::uint16_t identifier;
  std::uint16_t sequence;
  {
    std::lock_guard lock(g_counterMutex);
    identifier = static_cast<std::uint16_t>(g_identifier++);
    sequence = static_cast<std::uint16_t>(g_sequence++);
  }
  const std::uint32_t stamp = TickCount();
  *request = Request{identifier, sequence, stamp};
  const EchoRequest echo = BuildEchoRequest(identifier, sequence, stamp);
  const long sent = sendto(sock, echo.data(), echo.size(), 0,
                           reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  if (sent < 0) ReportError("sendto()", errno);
  return sent;
}

CPingEngine::WaitResult CPingEngine::WaitReply(int sock, int milliseconds) {
  // poll rather than select: select cannot watch a descriptor numbered
  // FD_SETSIZE or above. A signal does not cut the wait short; a stop does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    pollfd p[2] = {{sock, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    const int result = poll(p, m_stopFd >= 0 ? 2 : 1, MillisecondsLeft(deadline));
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) return WaitResult::Failed;
    if (m_bStopped) return WaitResult::Stopped;
    if (result == 0) return WaitResult::TimedOut;
    return WaitResult::Ready;
  }
}

bool CPingEngine::Pause(int milliseconds) {
  if (m_stopFd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return !m_bStopped;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!m_bStopped) {
    pollfd p{m_stopFd, POLLIN, 0};
    const int left = MillisecondsLeft(deadline);
    if (left == 0) break;
    if (poll(&p, 1, left) < 0 && errno != EINTR) break;
  }
  return !m_bStopped;
}

CPingEngine::ReadResult CPingEngine::ReadReply(int sock, const sockaddr_in& destination,
                                               const Request& request, sockaddr_in* source,
                                               int* ttl, std::uint32_t* stamp) {
  std::uint8_t buffer[kReplyBufferSize + 1] = {};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int)) * 4] = {};
  iovec iov{buffer, kReplyBufferSize};
  msghdr msg{};
  msg.msg_name = source;
  msg.msg_namelen = sizeof *source;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const long received = recvmsg(sock, &msg, MSG_DONTWAIT);
  if (received < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::NotOurs;
    ReportError("recvfrom()", errno);
    return ReadResult::Failed;
  }
  const auto length = static_cast<std::size_t>(received);
  // Only the pinged address answers a ping.
  if (source->sin_addr.s_addr != destination.sin_addr.s_addr) return ReadResult::NotOurs;

  const std::uint8_t* echo = buffer;
  std::size_t echoLength = length;
  if (m_kind == SocketKind::Raw) {
    // The whole IP datagram: the TTL in the IP header, the echo after it.
    if (length < kIpHeaderSize) return ReadResult::NotOurs;
    const std::size_t headerLength = (buffer[0] & 0x0Fu) * 4u;
    if (headerLength < kIpHeaderSize || length < headerLength) return ReadResult::NotOurs;
    *ttl = buffer[kIpTtlOffset];
    echo = buffer + headerLength;
    echoLength = length - headerLength;
  } else {
    // The datagram socket hands over the ICMP message alone, the TTL as
    // ancillary data.
    bool haveTtl = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL &&
          c->cmsg_len >= CMSG_LEN(sizeof(int))) {
        std::memcpy(ttl, CMSG_DATA(c), sizeof(int));
        haveTtl = true;
      }
    }
    if (!haveTtl) return ReadResult::NotOurs;
  }

  // An echo reply that gives back what this request carried. The datagram
  // socket writes an identifier of its own into each request and delivers
  // only the replies that carry it back, so the identifier is ours to check
  // on the raw socket alone.
  if (echoLength < kEchoStampOffset + 4 || echo[0] != 0 || echo[1] != 0) return ReadResult::NotOurs;
  if (m_kind == SocketKind::Raw && ReadLe16(echo + 4) != request.identifier) return ReadResult::NotOurs;
  if (ReadLe16(echo + 6) != request.sequence) return ReadResult::NotOurs;
  *stamp = ReadLe32(echo + kEchoStampOffset);
  if (*stamp != request.stamp) return ReadResult::NotOurs;
  return ReadResult::Ok;
}

void CPingEngine::CloseSocket(int sock) {
  if (close(sock) != 0) ReportError("closesocket()", errno);
}

void CPingEngine::ReportError(const char* call, int error) {
  PostLine(kPingLineError, Format("%s - WSAError: %ld", call, static_cast<long>(error)));
}

void CPingEngine::PostLine(int kind, std::string text) { m_pSink->PostLine(kind, std::move(text)); }

}  // namespace tervane
