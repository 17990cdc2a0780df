#pragma once
// Sends every datagram to the device port at 255.255.255.255 through the
// chosen interfaces, one copy per interface: the routing table alone would
// send a broadcast out of the default route's interface only. Each copy
// names its interface with IP_PKTINFO, which any user may do, so one socket
// (and one source port) per password serves every segment.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DatagramSender.h"
#include "DeviceMessages.h"
#include "NetInterfaces.h"
#include "UdpSocket.h"

namespace tervane {

class InterfaceSender : public DatagramSender {
 public:
  // `sockets` holds one socket per key slot; the route's slot picks one.
  explicit InterfaceSender(const std::vector<std::unique_ptr<UdpSocket>>& sockets,
                           std::uint16_t devicePort = kDevicePort);

  // Only the interfaces with these names are probed (every usable one when
  // the list is empty).
  void Choose(std::vector<std::string> names) { chosen_ = std::move(names); }
  const std::vector<std::string>& chosen() const { return chosen_; }

  // Looks the interfaces up again, so that those which appeared or vanished
  // since the last discovery cycle are taken in or left out. A chosen
  // interface that is gone is not replaced by the others: the operator
  // excluded them.
  void UpdateInterfaces();
  const std::vector<NetInterface>& interfaces() const { return interfaces_; }
  // The chosen names no interface has now.
  const std::vector<std::string>& missing() const { return missing_; }

  // Interface 0: one copy through each probed interface (or, with nothing
  // chosen and no interface usable, one copy the routing table places; with
  // every chosen interface gone, none).
  void SendDatagram(std::string_view bytes, Route route = {}) override;

  // Copies handed to the kernel, and the sends it refused with the last reason.
  int sentCount() const { return sent_; }
  int failedCount() const { return failed_; }
  int lastSendError() const { return lastSendError_; }

 private:
  void SendOne(std::string_view bytes, unsigned interfaceIndex, unsigned keySlot);

  const std::vector<std::unique_ptr<UdpSocket>>& sockets_;
  sockaddr_in sendAddress_;
  std::vector<std::string> chosen_;
  std::vector<std::string> missing_;
  std::vector<NetInterface> interfaces_;
  int sent_ = 0;
  int failed_ = 0;
  int lastSendError_ = 0;
};

}  // namespace tervane
