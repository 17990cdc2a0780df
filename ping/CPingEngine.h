#pragma once
// One ping run: resolve the host, send echo requests one at a time, wait up
// to a second for each answer and report every event as a line.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "PingLineSink.h"

namespace tervane {

class PingStatistics;

class CPingEngine {
 public:
  enum class SocketKind { None, Raw, Datagram };

  CPingEngine();
  ~CPingEngine();
  CPingEngine(const CPingEngine&) = delete;
  CPingEngine& operator=(const CPingEngine&) = delete;

  // Runs `count` requests to `host` (passed to the resolver as given) and
  // reports to `sink`. Blocks for the whole run, or until Stop, which also
  // ends the wait for a name lookup at once.
  void Ping(std::uint32_t count, const std::string& host, PingLineSink* sink);

  // From any thread: the run in progress ends at once (no further requests,
  // no more waiting), and so does every later one.
  void Stop();

  // A raw ICMP socket is tried first; when it is refused, the unprivileged
  // ICMP datagram socket. Clearing this goes straight to the datagram socket.
  void SetRawSocketAllowed(bool allowed) { m_bRawAllowed = allowed; }
  // The kind of socket the last run used (None when none could be opened).
  SocketKind LastSocketKind() const { return m_kind; }

 private:
  // What one request carried, to know its answer among everything else a
  // socket receives.
  struct Request {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::uint32_t stamp = 0;
  };
  enum class WaitResult { Failed, TimedOut, Stopped, Ready };
  // Unreachable: an ICMP Destination Unreachable that quotes this request.
  enum class ReadResult { Failed, NotOurs, Ok, Unreachable };
  enum class LookupResult { Found, NotFound, Stopped };
  // What a received message said about a request.
  struct Answer {
    sockaddr_in source{};  // who sent it: the pinged host, or a router on the way
    int ttl = 0;
    std::uint32_t stamp = 0;
    std::uint8_t code = 0;  // of a Destination Unreachable
  };

  int OpenSocket();
  // Resolves `host` to its first IPv4 address; `reason` says why not.
  LookupResult Resolve(const std::string& host, in_addr* address, std::string* reason);
  long SendEcho(int sock, const sockaddr_in& destination, Request* request);
  WaitResult WaitReply(int sock, int milliseconds);
  ReadResult ReadReply(int sock, const sockaddr_in& destination, const Request& request, Answer* answer);
  // The datagram socket hands over ICMP errors through its error queue;
  // nothing (nullopt) when none is queued.
  std::optional<ReadResult> ReadQueuedError(int sock, const sockaddr_in& destination, const Request& request,
                                            Answer* answer);
  bool Pause(int milliseconds);
  void CloseSocket(int sock);
  void ReportError(const char* call, int error);
  void PostLine(int kind, std::string text, std::string detail = {});

  PingLineSink* m_pSink = nullptr;
  bool m_bRawAllowed = true;
  SocketKind m_kind = SocketKind::None;
  // Readable once Stop was called; every wait of a run watches it.
  int m_stopFd = -1;
  std::atomic<bool> m_bStopped{false};
};

}  // namespace tervane
