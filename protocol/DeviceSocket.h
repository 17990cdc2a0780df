#pragma once
// The device socket without an event loop: one UDP socket with broadcast
// enabled that sends every datagram to the device port at 255.255.255.255
// and hands the waiting datagrams to the protocol. It moves bytes only; what
// they mean is the DeviceProtocol's business.

#include <cstdint>
#include <functional>
#include <string_view>

#include "DeviceProtocol.h"
#include "UdpSocket.h"

namespace tervane {

class DeviceSocket : public DatagramSender {
 public:
  // Datagrams handled per Drain, so that a caller's event loop stays
  // responsive; the rest wait for the next readiness.
  static constexpr int kDrainBatch = 512;

  explicit DeviceSocket(std::uint16_t devicePort = kDevicePort) : sendAddress(BroadcastAddress(devicePort)) {}

  // Opens the socket on any local port and asks for kBurstReceiveBufferBytes.
  // False with socket().lastError() set when the socket could not be made.
  bool Open();
  bool isOpen() const { return socket_.isOpen(); }

  // Sends one datagram to sendAddress; false when the send failed.
  bool SendTo(std::string_view bytes) { return socket_.SendTo(bytes, sendAddress); }
  void SendDatagram(std::string_view bytes) override { SendTo(bytes); }

  // Gives up to kDrainBatch waiting datagrams to protocol.HandleDatagram,
  // each with its true length, so that one longer than the protocol takes is
  // recognised and dropped whole. `peek`, when given, sees the bytes held of
  // each datagram first. Returns the number received.
  int Drain(DeviceProtocol& protocol, const std::function<void(std::string_view held)>& peek = {});

  UdpSocket& socket() { return socket_; }
  const UdpSocket& socket() const { return socket_; }

  sockaddr_in fromAddress{};  // sender of the last datagram received
  const sockaddr_in sendAddress;

 private:
  UdpSocket socket_;
};

}  // namespace tervane
