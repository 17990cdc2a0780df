#pragma once
// What the protocol needs to send: one datagram to the device port at
// 255.255.255.255, through a chosen interface and from a chosen socket.

#include <string_view>

namespace tervane {

// The way out for one datagram. Interface 0: every probed interface (a
// probe, or a device whose interface is not known). The key slot names the
// socket of one password: a device answers to the port it was probed from,
// so whatever goes to a device leaves from the socket its reply came to.
struct Route {
  unsigned interfaceIndex = 0;
  unsigned keySlot = 0;
};

class DatagramSender {
 public:
  virtual ~DatagramSender() = default;
  virtual void SendDatagram(std::string_view bytes, Route route = {}) = 0;
};

}  // namespace tervane
