/*
 * Wraps one POSIX IPv4 datagram socket. Open makes it non-blocking, close-on-exec, bound and
 * broadcast-capable, and asks the kernel to report each datagram's arrival interface and the drop
 * count. SendTo can pin a datagram to one interface. ReceiveFrom returns the true length with the
 * interface and source port, and raises the stored drop count from the kernel's reports; dropCount
 * also reads that count from the socket table in /proc. The error and drop fields are atomic
 * because a receiving thread and a sending thread may use the same socket.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tervane {

sockaddr_in BroadcastAddress(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  return a;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open(std::uint16_t port, bool reuseAddress) {
  // Reopening closes any earlier descriptor first, so an open socket is not leaked.
  Close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) {
    lastError_ = errno;
    return false;
  }
  int flags = ::fcntl(fd_, F_GETFL, 0);
  ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  int one = 1;
  if (reuseAddress) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    // errno is kept before Close, whose close call could change it.
    lastError_ = errno;
    Close();
    return false;
  }
  // Both are reports only; a kernel without them still sends and receives.
  ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
#ifdef SO_RXQ_OVFL
  ::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
#endif
  // The count starts again with each opened socket, as the kernel's counter belongs to that
  // socket.
  drops_ = 0;
  return true;
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint16_t UdpSocket::LocalPort() const {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // 0 when closed or when the system cannot tell; after Open(0) this is how the port the system
  // picked is learnt.
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return ntohs(local.sin_port);
}

int UdpSocket::SetReceiveBuffer(int bytes) {
  if (fd_ < 0) return 0;
#ifdef SO_RCVBUFFORCE
  // Past net.core.rmem_max where the process is privileged (root, or root of
  // its own user namespace).
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
#endif
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  // The size read back, not the one asked for: the kernel may cap it, and Linux reports twice the
  // value set to cover its bookkeeping.
  return ReceiveBufferSize();
}

int UdpSocket::ReceiveBufferSize() const {
  int size = 0;
  socklen_t len = sizeof size;
  if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &len) != 0) return 0;
  return size;
}

std::uint32_t UdpSocket::dropCount() {
  struct stat st {};
  // The socket's inode number identifies its line in the table; without it the count already
  // stored is returned.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return drops_.load();
  // /proc/net/udp: "sl local rem st tx:rx tr:when retr uid timeout inode ref pointer drops"
  std::ifstream table("/proc/self/net/udp");
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string sl, local, remote, state, queues, timer, retr, uid, timeout, pointer;
    unsigned long inode = 0, ref = 0;
    std::uint32_t drops = 0;
    // Lines that do not parse into all thirteen fields are skipped; of these fields only inode and
    // drops are used.
    if (!(in >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode >> ref >>
          pointer >> drops))
      continue;
    if (inode == st.st_ino) {
      // The compare-exchange only raises the stored count to the table's figure, so a receive that
      // already reported as many or more drops is never lowered.
      std::uint32_t seen = drops_.load();
      while (drops > seen && !drops_.compare_exchange_weak(seen, drops)) {
      }
      break;
    }
  }
  return drops_.load();
}

bool UdpSocket::SendTo(std::string_view bytes, const sockaddr_in& to, unsigned interfaceIndex) {
  if (fd_ < 0) return false;
  sockaddr_in dest = to;
  iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr msg{};
  msg.msg_name = &dest;
  msg.msg_namelen = sizeof dest;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (interfaceIndex != 0) {
    // The kernel picks that interface and its address as the source.
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(interfaceIndex);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  ssize_t n = ::sendmsg(fd_, &msg, 0);
  if (n < 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

long UdpSocket::ReceiveFrom(std::uint8_t* buf, std::size_t capacity, sockaddr_in* from, ReceiveInfo* info) {
  if (fd_ < 0) return -1;
  sockaddr_in sender{};
  iovec iov{buf, capacity};
  msghdr msg{};
  msg.msg_name = &sender;
  msg.msg_namelen = sizeof sender;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Room for both reports Open asked for: the arrival interface and the 32-bit drop counter.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(std::uint32_t))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  int flags = 0;
#ifdef __linux__
  // With MSG_TRUNC Linux returns the datagram's full length even when only capacity bytes were
  // copied.
  flags |= MSG_TRUNC;  // report the datagram's true length
#endif
  ssize_t n = ::recvmsg(fd_, &msg, flags);
  if (n < 0) {
    lastError_ = errno;
    return -1;
  }
  if (from) *from = sender;
  ReceiveInfo got;
  got.sourcePort = ntohs(sender.sin_port);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo pi{};
      std::memcpy(&pi, CMSG_DATA(c), sizeof pi);
      // Left at 0 when the kernel sent no IP_PKTINFO report.
      got.interfaceIndex = static_cast<unsigned>(pi.ipi_ifindex);
    }
#ifdef SO_RXQ_OVFL
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
      std::uint32_t d = 0;
      std::memcpy(&d, CMSG_DATA(c), sizeof d);
      std::uint32_t seen = drops_.load();
      while (d > seen && !drops_.compare_exchange_weak(seen, d)) {
      }
    }
#endif
  }
  if (info) *info = got;
  // Where truncation is flagged but only the copied length came back, capacity + 1 still tells the
  // caller the datagram did not fit; e.g. 1500 bytes of capacity yields 1501.
  if ((msg.msg_flags & MSG_TRUNC) && static_cast<std::size_t>(n) <= capacity) {
    return static_cast<long>(capacity) + 1;
  }
  return static_cast<long>(n);
}

}  // namespace tervane
