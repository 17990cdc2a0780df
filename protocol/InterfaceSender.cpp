#include "InterfaceSender.h"

namespace tervane {

InterfaceSender::InterfaceSender(const std::vector<std::unique_ptr<UdpSocket>>& sockets, std::uint16_t devicePort)
    : sockets_(sockets), sendAddress_(BroadcastAddress(devicePort)) {
  UpdateInterfaces();
}

void InterfaceSender::UpdateInterfaces() {
  missing_.clear();
  if (chosen_.empty()) {
    interfaces_ = ProbeInterfaces();
    return;
  }
  // A chosen name may name loopback or another interface that is up
  // without being probed by default.
  interfaces_ = SelectInterfaces(AllInterfaces(), chosen_, &missing_);
}

void InterfaceSender::SendOne(std::string_view bytes, unsigned interfaceIndex, unsigned keySlot) {
  UdpSocket* socket = keySlot < sockets_.size() ? sockets_[keySlot].get() : nullptr;
  if (socket != nullptr && socket->SendTo(bytes, sendAddress_, interfaceIndex)) {
    ++sent_;
  } else {
    ++failed_;
    lastSendError_ = socket != nullptr ? socket->lastError() : 0;
  }
}

void InterfaceSender::SendDatagram(std::string_view bytes, Route route) {
  if (route.interfaceIndex != 0) {
    SendOne(bytes, route.interfaceIndex, route.keySlot);
    return;
  }
  if (interfaces_.empty()) {
    // Every chosen interface is gone: nothing goes out on the others.
    if (!chosen_.empty()) return;
    SendOne(bytes, 0, route.keySlot);
    return;
  }
  for (const NetInterface& i : interfaces_) SendOne(bytes, i.index, route.keySlot);
}

}  // namespace tervane
