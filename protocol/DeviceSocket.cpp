#include "DeviceSocket.h"

#include <algorithm>
#include <array>

namespace tervane {

bool DeviceSocket::Open() {
  if (!socket_.Open(0)) return false;
  socket_.SetReceiveBuffer(kBurstReceiveBufferBytes);
  return true;
}

int DeviceSocket::Drain(DeviceProtocol& protocol, const std::function<void(std::string_view held)>& peek) {
  // One byte more than the largest datagram handled, so that a longer one is
  // recognised and dropped whole.
  std::array<std::uint8_t, kReceiveBufferSize + 1> buffer{};
  int received = 0;
  for (; received < kDrainBatch; ++received) {
    const long n = socket_.ReceiveFrom(buffer.data(), buffer.size(), &fromAddress);
    if (n < 0) break;
    const auto length = static_cast<std::size_t>(n);
    if (peek) peek(std::string_view(reinterpret_cast<const char*>(buffer.data()), std::min(length, buffer.size())));
    protocol.HandleDatagram(buffer.data(), length);
  }
  return received;
}

}  // namespace tervane
