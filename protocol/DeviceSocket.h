#pragma once
// The device sockets without an event loop: one UDP socket with broadcast
// enabled per password probed with (a device answers to the port it was
// probed from, so the socket a reply comes to names the password the device
// took). Every datagram goes to the device port at 255.255.255.255, one copy
// through each probed interface (or through the one interface a device
// answered on), from the socket of the device's password. The waiting
// datagrams go to the protocol with the interface each arrived on, its source
// port and its socket. It moves bytes only; what they mean is the
// DeviceProtocol's business.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "DeviceProtocol.h"
#include "InterfaceSender.h"
#include "UdpSocket.h"

namespace tervane {

class DeviceSocket : public DatagramSender {
 public:
  // Datagrams handled per Drain, so that a caller's event loop stays
  // responsive; the rest wait for the next readiness.
  static constexpr int kDrainBatch = 512;

  explicit DeviceSocket(std::uint16_t devicePort = kDevicePort) : sender_(sockets_, devicePort) {}

  // Opens `keySlots` sockets (at least one): on `sourcePort` and the ports
  // after it (0: ports the system picks), each with a receive buffer of
  // `receiveBuffer` bytes asked for. False with lastError() set when one
  // could not be made; then none is open.
  bool Open(std::uint16_t sourcePort = 0, int receiveBuffer = kBurstReceiveBufferBytes, unsigned keySlots = 1);
  void Close() { sockets_.clear(); }
  // Opens or closes sockets at the end so that `keySlots` are open; those
  // kept keep their ports (a push in flight still hears its device). False
  // with lastError() set when a new one could not be made.
  bool Resize(unsigned keySlots, std::uint16_t sourcePort, int receiveBuffer = kBurstReceiveBufferBytes);
  bool isOpen() const { return !sockets_.empty(); }
  int lastError() const { return lastError_; }
  // The port a failed Open could not take, or 0.
  std::uint16_t failedPort() const { return failedPort_; }

  void SendDatagram(std::string_view bytes, Route route = {}) override { sender_.SendDatagram(bytes, route); }

  // The interfaces probed: chosen by name (all when none), looked up again
  // at every discovery cycle.
  InterfaceSender& sender() { return sender_; }
  const InterfaceSender& sender() const { return sender_; }

  // Gives up to kDrainBatch waiting datagrams to protocol.HandleDatagram,
  // each with its true length, so that one longer than the protocol takes is
  // recognised and dropped whole, and where it came from. `peek`, when given,
  // sees the bytes held of each datagram first. Returns the number received.
  int Drain(DeviceProtocol& protocol, const std::function<void(std::string_view held)>& peek = {});

  std::size_t socketCount() const { return sockets_.size(); }
  UdpSocket& socket(unsigned keySlot = 0) { return *sockets_.at(keySlot); }
  const UdpSocket& socket(unsigned keySlot = 0) const { return *sockets_.at(keySlot); }
  // Replies the kernel dropped on every socket since they were opened.
  std::uint32_t dropCount();

 private:
  std::vector<std::unique_ptr<UdpSocket>> sockets_;
  InterfaceSender sender_;  // after the sockets it sends through
  int lastError_ = 0;
  std::uint16_t failedPort_ = 0;
};

}  // namespace tervane
