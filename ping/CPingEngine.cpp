#include "CPingEngine.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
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
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "EchoReply.h"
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
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string Dotted(const in_addr& addr) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

// The line for a Destination Unreachable, by its code.
const char* UnreachableText(std::uint8_t code) {
  switch (code) {
    case 0:   // network unreachable
    case 6:   // network unknown
    case 9:   // network administratively prohibited
    case 11:  // network unreachable for the type of service
      return "Destination net unreachable";
    case 2:
      return "Destination protocol unreachable";
    case 3:
      return "Destination port unreachable";
    case 13:
      return "Communication administratively prohibited";
    default:
      return "Destination host unreachable";
  }
}

// One name lookup, shared by the run that waits for it and the thread that
// makes it. getaddrinfo cannot be interrupted, and a resolver that never
// answers holds it for as long as its time-outs add up; a stopped run stops
// waiting and leaves the lookup to end on its own, its result dropped.
struct Lookup {
  Lookup() : readyFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Lookup() {
    if (readyFd >= 0) close(readyFd);
  }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  void Run(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    const int error = errno;
    {
      std::lock_guard lock(mutex);
      result = code == 0 && found == nullptr ? EAI_NONAME : code;
      systemError = error;
      if (code == 0 && found != nullptr) address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
      done = true;
    }
    if (found != nullptr) freeaddrinfo(found);
    const std::uint64_t one = 1;
    (void)!write(readyFd, &one, sizeof one);
  }

  const int readyFd;  // readable once the lookup is done
  std::mutex mutex;
  bool done = false;
  int result = 0;  // getaddrinfo's
  int systemError = 0;
  in_addr address{};
};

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

  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = 0;
  std::string reason;
  const LookupResult lookup = Resolve(host, &destination.sin_addr, &reason);
  if (lookup != LookupResult::Found) {
    // A lookup abandoned by Stop reports nothing: no one is waiting for it.
    if (lookup == LookupResult::NotFound)
      PostLine(kPingLineError, Format("Host not found: %s", host.c_str()), "Resolver: " + reason);
    m_pSink->PostDone(0);
    CloseSocket(sock);
    return;
  }

  PostLine(kPingLineHeader, Format("Pinging %s [%s] with %d bytes of data:", host.c_str(),
                                   Dotted(destination.sin_addr).c_str(), static_cast<int>(kEchoDataSize)));

  PingStatistics statistics;
  bool stopped = m_bStopped;
  for (std::uint32_t i = 0; i < count && !stopped; ++i) {
    // An error about an earlier request that came after its wait would fail
    // this send (the socket reports it once): it is passed over first.
    if (m_kind == SocketKind::Datagram) {
      Answer late;
      while (ReadQueuedError(sock, destination, Request{}, &late)) {
      }
    }
    Request request;
    SendEcho(sock, destination, &request);
    // Everything the socket hands over that is not the answer to this very
    // request (the replies other programs receive, late answers) is passed
    // over within the same second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    WaitResult wait;
    ReadResult read = ReadResult::NotOurs;
    Answer answer;
    while ((wait = WaitReply(sock, MillisecondsLeft(deadline))) == WaitResult::Ready) {
      read = ReadReply(sock, destination, request, &answer);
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
      const std::uint32_t elapsed = ElapsedTicks(now, answer.stamp);
      statistics.AddReply(elapsed);
      PostLine(kPingLineReply, Format("Reply[%d] from: %s: bytes=%d time=%ldms TTL=%d", static_cast<int>(i + 1),
                                      Dotted(answer.source.sin_addr).c_str(), static_cast<int>(kEchoDataSize),
                                      static_cast<long>(elapsed), answer.ttl));
    } else if (read == ReadResult::Unreachable) {
      // The path said no: an answer of its own rather than a time-out, and an
      // error in the figures, as ping counts it.
      statistics.AddError();
      PostLine(kPingLineError, Format("Reply[%d] from: %s: %s", static_cast<int>(i + 1),
                                      Dotted(answer.source.sin_addr).c_str(), UnreachableText(answer.code)));
    } else {
      statistics.AddLost();
    }
    stopped = !Pause(kPauseAfterReplyMs);
  }

  PostLine(kPingLineSummary, statistics.Text());
  m_pSink->PostDone(1);
  CloseSocket(sock);
}

CPingEngine::LookupResult CPingEngine::Resolve(const std::string& host, in_addr* address, std::string* reason) {
  auto lookup = std::make_shared<Lookup>();
  bool waitable = lookup->readyFd >= 0 && m_stopFd >= 0;
  if (waitable) {
    try {
      // Detached, so that nothing, not even the end of the process, waits for it.
      std::thread([lookup, host] { lookup->Run(host); }).detach();
    } catch (const std::system_error&) {
      waitable = false;
    }
  }
  if (!waitable) {
    lookup->Run(host);
  } else {
    for (;;) {
      pollfd p[2] = {{lookup->readyFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
      if (m_bStopped) return LookupResult::Stopped;
      if (poll(p, 2, -1) < 0 && errno != EINTR) {
        *reason = std::strerror(errno);
        return LookupResult::NotFound;
      }
      if (m_bStopped) return LookupResult::Stopped;
      if (p[0].revents != 0) break;
    }
  }
  std::lock_guard lock(lookup->mutex);
  if (lookup->result != 0) {
    *reason = lookup->result == EAI_SYSTEM ? std::strerror(lookup->systemError) : gai_strerror(lookup->result);
    return LookupResult::NotFound;
  }
  *address = lookup->address;
  return LookupResult::Found;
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
  // The TTL of each reply comes beside it; ICMP errors about our requests
  // (Destination Unreachable) come through the socket's error queue.
  const int on = 1;
  if (setsockopt(dgram, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0 ||
      setsockopt(dgram, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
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
  const long sent =
      sendto(sock, echo.data(), echo.size(), 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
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

CPingEngine::ReadResult CPingEngine::ReadReply(int sock, const sockaddr_in& destination, const Request& request,
                                               Answer* answer) {
  if (m_kind == SocketKind::Datagram) {
    if (const auto queued = ReadQueuedError(sock, destination, request, answer)) return *queued;
  }
  std::uint8_t buffer[kReplyBufferSize + 1] = {};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int)) * 4] = {};
  iovec iov{buffer, kReplyBufferSize};
  msghdr msg{};
  msg.msg_name = &answer->source;
  msg.msg_namelen = sizeof answer->source;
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

  // The raw socket hands over the whole IP datagram, TTL in the IP header;
  // the datagram socket the ICMP message alone, the TTL as ancillary data.
  std::optional<int> ancillaryTtl;
  if (m_kind != SocketKind::Raw) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
        int value = 0;
        std::memcpy(&value, CMSG_DATA(c), sizeof(int));
        ancillaryTtl = value;
      }
    }
  }
  const auto reply = ReadEchoReply(buffer, length, m_kind == SocketKind::Raw, ancillaryTtl);
  if (!reply) return ReadResult::NotOurs;

  // A router on the way (or this host, when the pinged one does not answer
  // on its segment) that gives back the start of this very request. Only a
  // raw socket receives these as messages.
  if (reply->IsDestinationUnreachable()) {
    const auto& quoted = reply->quoted;
    if (m_kind != SocketKind::Raw || !quoted || quoted->destination != destination.sin_addr.s_addr ||
        quoted->protocol != kIpProtocolIcmp || quoted->type != kIcmpEchoRequest ||
        quoted->identifier != request.identifier || quoted->sequence != request.sequence)
      return ReadResult::NotOurs;
    answer->code = reply->code;
    return ReadResult::Unreachable;
  }

  // Only the pinged address answers a ping, with an echo reply that gives
  // back what this request carried. The datagram socket writes an identifier
  // of its own into each request and delivers only the replies that carry it
  // back, so the identifier is ours to check on the raw socket alone.
  if (answer->source.sin_addr.s_addr != destination.sin_addr.s_addr) return ReadResult::NotOurs;
  if (!reply->IsEchoReply()) return ReadResult::NotOurs;
  if (m_kind == SocketKind::Raw && reply->identifier != request.identifier) return ReadResult::NotOurs;
  if (reply->sequence != request.sequence || reply->stamp != request.stamp) return ReadResult::NotOurs;
  answer->ttl = reply->ttl;
  answer->stamp = reply->stamp;
  return ReadResult::Ok;
}

std::optional<CPingEngine::ReadResult> CPingEngine::ReadQueuedError(int sock, const sockaddr_in& destination,
                                                                    const Request& request, Answer* answer) {
  std::uint8_t buffer[kReplyBufferSize + 1] = {};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_in)) * 2] = {};
  sockaddr_in original{};
  iovec iov{buffer, kReplyBufferSize};
  msghdr msg{};
  msg.msg_name = &original;
  msg.msg_namelen = sizeof original;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const long received = recvmsg(sock, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (received < 0) return std::nullopt;

  // The error queue gives the request as it was sent (where it went, its
  // first bytes) and, beside it, what the ICMP message said and who sent it.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR ||
        c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
      continue;
    sock_extended_err error{};
    std::memcpy(&error, CMSG_DATA(c), sizeof error);
    if (error.ee_origin != SO_EE_ORIGIN_ICMP || error.ee_type != kIcmpDestinationUnreachable) continue;
    const auto quoted = ReadQuotedEcho(buffer, static_cast<std::size_t>(received), false);
    if (original.sin_addr.s_addr != destination.sin_addr.s_addr || !quoted || quoted->type != kIcmpEchoRequest ||
        quoted->sequence != request.sequence)
      continue;
    std::memcpy(&answer->source, CMSG_DATA(c) + sizeof error, sizeof answer->source);
    answer->code = error.ee_code;
    return ReadResult::Unreachable;
  }
  return ReadResult::NotOurs;
}

void CPingEngine::CloseSocket(int sock) {
  if (close(sock) != 0) ReportError("closesocket()", errno);
}

void CPingEngine::ReportError(const char* call, int error) {
  PostLine(kPingLineError, Format("%s - WSAError: %ld", call, static_cast<long>(error)));
}

void CPingEngine::PostLine(int kind, std::string text, std::string detail) {
  m_pSink->PostLine(kind, std::move(text), std::move(detail));
}

}  // namespace tervane
