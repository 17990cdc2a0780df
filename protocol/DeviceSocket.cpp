/*
 * Holds one UDP socket per key slot, bound to consecutive source ports, and hands each datagram
 * received to a DeviceProtocol together with the slot it arrived on. Open starts from no sockets
 * and leaves none after a failure, while Resize grows or shrinks the set and keeps the sockets
 * already open.
 */
#include "DeviceSocket.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace tervane {

bool DeviceSocket::Open(std::uint16_t sourcePort, int receiveBuffer, unsigned keySlots) {
  Close();
  if (Resize(keySlots, sourcePort, receiveBuffer)) return true;
  // A failed Open leaves no partial set of sockets behind.
  Close();
  return false;
}

bool DeviceSocket::Resize(unsigned keySlots, std::uint16_t sourcePort, int receiveBuffer) {
  lastError_ = 0;
  failedPort_ = 0;
  // Keeps at least one slot, matching KeySlotCount, which never reports zero.
  keySlots = std::max(keySlots, 1u);
  // Shrinking drops the highest slots.
  if (sockets_.size() > keySlots) sockets_.resize(keySlots);
  for (unsigned slot = static_cast<unsigned>(sockets_.size()); slot < keySlots; ++slot) {
    // Port 0 lets the system choose for every slot; otherwise sourcePort 5000 with three slots
    // uses 5000, 5001 and 5002.
    const unsigned port = sourcePort == 0 ? 0 : sourcePort + slot;
    auto socket = std::make_unique<UdpSocket>();
    // A port past 65535 fails with EADDRNOTAVAIL and failedPort_ 0. Sockets opened before the
    // failure stay in sockets_.
    if (port > 65535 || !socket->Open(static_cast<std::uint16_t>(port))) {
      lastError_ = port > 65535 ? EADDRNOTAVAIL : socket->lastError();
      failedPort_ = static_cast<std::uint16_t>(port > 65535 ? 0 : port);
      return false;
    }
    socket->SetReceiveBuffer(receiveBuffer);
    sockets_.push_back(std::move(socket));
  }
  return true;
}

std::uint32_t DeviceSocket::dropCount() {
  std::uint32_t drops = 0;
  for (auto& s : sockets_) drops += s->dropCount();
  return drops;
}

int DeviceSocket::Drain(DeviceProtocol& protocol, const std::function<void(std::string_view held)>& peek) {
  // One byte more than the largest datagram handled, so that a longer one is
  // recognised and dropped whole.
  std::array<std::uint8_t, kReceiveBufferSize + 1> buffer{};
  int received = 0;
  for (unsigned slot = 0; slot < sockets_.size(); ++slot) {
    // All slots share one batch limit, so a busy early slot can use it up and leave later slots
    // for the next Drain.
    while (received < kDrainBatch) {
      UdpSocket::ReceiveInfo info;
      const long n = sockets_[slot]->ReceiveFrom(buffer.data(), buffer.size(), nullptr, &info);
      if (n < 0) break;
      ++received;
      const auto length = static_cast<std::size_t>(n);
      // peek sees at most the bytes held, while HandleDatagram gets the true length so that it
      // drops an oversized datagram.
      if (peek) peek(std::string_view(reinterpret_cast<const char*>(buffer.data()), std::min(length, buffer.size())));
      protocol.HandleDatagram(buffer.data(), length, {info.interfaceIndex, info.sourcePort, slot});
    }
  }
  return received;
}

}  // namespace tervane
