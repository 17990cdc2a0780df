#pragma once
// The device socket without an event loop: one UDP socket with broadcast
// enabled that sends every datagram to the device port at 255.255.255.255,
// one copy through each probed interface (or through the one interface a
// device answered on), and hands the waiting datagrams to the protocol with
// the interface each arrived on. It moves bytes only; what they mean is the
// DeviceProtocol's business.

#include <cstdint>
#include <functional>
#include <string_view>

#include "DeviceProtocol.h"
#include "InterfaceSender.h"
#include "UdpSocket.h"

namespace tervane {

class DeviceSocket : public DatagramSender {
 public:
  // Datagrams handled per Drain, so that a caller's event loop stays
  // responsive; the rest wait for the next readiness.
  static constexpr int kDrainBatch = 512;

  explicit DeviceSocket(std::uint16_t devicePort = kDevicePort)
      : sendAddress(BroadcastAddress(devicePort)), sender_(socket_, devicePort) {}

  // Opens the socket on `sourcePort` (0: any port) and asks for a receive
  // buffer of `receiveBuffer` bytes. False with socket().lastError() set when
  // the socket could not be made.
  bool Open(std::uint16_t sourcePort = 0, int receiveBuffer = kBurstReceiveBufferBytes);
  bool isOpen() const { return socket_.isOpen(); }

  // Sends one datagram through every probed interface; false when a send failed.
  bool SendTo(std::string_view bytes);
  void SendDatagram(std::string_view bytes) override { sender_.SendDatagram(bytes); }
  void SendDatagramVia(std::string_view bytes, unsigned interfaceIndex) override {
    sender_.SendDatagramVia(bytes, interfaceIndex);
  }

  // The interfaces probed: chosen by name (all when none), looked up again
  // at every discovery cycle.
  InterfaceSender& sender() { return sender_; }
  const InterfaceSender& sender() const { return sender_; }

  // Gives up to kDrainBatch waiting datagrams to protocol.HandleDatagram,
  // each with its true length, so that one longer than the protocol takes is
  // recognised and dropped whole, and with its arrival interface. `peek`,
  // when given, sees the bytes held of each datagram first. Returns the
  // number received.
  int Drain(DeviceProtocol& protocol, const std::function<void(std::string_view held)>& peek = {});

  UdpSocket& socket() { return socket_; }
  const UdpSocket& socket() const { return socket_; }

  sockaddr_in fromAddress{};  // sender of the last datagram received
  const sockaddr_in sendAddress;

 private:
  UdpSocket socket_;
  InterfaceSender sender_;
};

}  // namespace tervane
