#include "DeviceSocket.h"

#include <algorithm>
#include <array>

namespace tervane {

bool DeviceSocket::Open(std::uint16_t sourcePort, int receiveBuffer) {
  if (!socket_.Open(sourcePort)) return false;
  socket_.SetReceiveBuffer(receiveBuffer);
  return true;
}

bool DeviceSocket::SendTo(std::string_view bytes) {
  const int failed = sender_.failedCount();
  sender_.SendDatagram(bytes);
  return sender_.failedCount() == failed;
}

int DeviceSocket::Drain(DeviceProtocol& protocol, const std::function<void(std::string_view held)>& peek) {
  // One byte more than the largest datagram handled, so that a longer one is
  // recognised and dropped whole.
  std::array<std::uint8_t, kReceiveBufferSize + 1> buffer{};
  int received = 0;
  for (; received < kDrainBatch; ++received) {
    UdpSocket::ReceiveInfo info;
    const long n = socket_.ReceiveFrom(buffer.data(), buffer.size(), &fromAddress, &info);
    if (n < 0) break;
    const auto length = static_cast<std::size_t>(n);
    if (peek) peek(std::string_view(reinterpret_cast<const char*>(buffer.data()), std::min(length, buffer.size())));
    protocol.HandleDatagram(buffer.data(), length, info.interfaceIndex);
  }
  return received;
}

}  // namespace tervane
