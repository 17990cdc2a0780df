#pragma once
// A non-blocking IPv4 UDP socket with broadcast enabled (POSIX).

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tervane {

// A receive buffer that holds a burst of datagrams: the replies of thousands
// of devices answering the same probe, or the requests of a push to as many.
inline constexpr int kBurstReceiveBufferBytes = 16 * 1024 * 1024;

// 255.255.255.255 at the given port.
sockaddr_in BroadcastAddress(std::uint16_t port);

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to any local address at `port` (0: the system picks one) and sets
  // SO_BROADCAST; `reuseAddress` also sets SO_REUSEADDR. Asks the kernel to
  // tell each datagram's arrival interface and the socket's drop count.
  // False with lastError() set when the socket cannot be made.
  bool Open(std::uint16_t port = 0, bool reuseAddress = false);
  void Close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uint16_t LocalPort() const;

  // Asks for a receive buffer of `bytes` (beyond the system's limit where
  // the process may); returns the size the kernel granted.
  int SetReceiveBuffer(int bytes);
  int ReceiveBufferSize() const;

  // Sends one datagram; a non-zero `interfaceIndex` sends it out of that
  // interface whatever the routing table says (IP_PKTINFO, which needs no
  // privilege), so a broadcast reaches the segment behind that interface.
  bool SendTo(std::string_view bytes, const sockaddr_in& to, unsigned interfaceIndex = 0);

  // What the kernel told about a received datagram.
  struct ReceiveInfo {
    unsigned interfaceIndex = 0;   // the interface it arrived on; 0 when not told
    std::uint16_t sourcePort = 0;  // the sender's port
  };

  // Receives one waiting datagram into buf. Returns its true length, which is
  // more than `capacity` when it did not fit (the excess is discarded), or -1
  // when nothing is waiting or the receive failed.
  long ReceiveFrom(std::uint8_t* buf, std::size_t capacity, sockaddr_in* from, ReceiveInfo* info = nullptr);

  // Datagrams the kernel dropped because the receive queue was full, counted
  // since the socket was opened. Reported with each datagram received after
  // a drop, and read from the kernel's socket table for drops at the end of
  // a burst, which no later datagram reports.
  std::uint32_t dropCount();

  int lastError() const { return lastError_.load(); }

 private:
  int fd_ = -1;
  // A receive thread and the sending thread may share the socket.
  std::atomic<int> lastError_{0};
  std::atomic<std::uint32_t> drops_{0};
};

}  // namespace tervane
