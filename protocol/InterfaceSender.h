#pragma once
// Sends every datagram to the device port at 255.255.255.255 through the
// chosen interfaces, one copy per interface: the routing table alone would
// send a broadcast out of the default route's interface only. Each copy
// names its interface with IP_PKTINFO, which any user may do, so one socket
// (and one source port) serves every segment.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceProtocol.h"
#include "NetInterfaces.h"
#include "UdpSocket.h"

namespace tervane {

class InterfaceSender : public DatagramSender {
 public:
  InterfaceSender(UdpSocket& socket, std::uint16_t devicePort = kDevicePort);

  // Only the interfaces with these names are probed (all when empty, or
  // when none of them is there).
  void Choose(std::vector<std::string> names) { chosen_ = std::move(names); }
  const std::vector<std::string>& chosen() const { return chosen_; }

  // Looks the interfaces up again, so that those which appeared or vanished
  // since the last discovery cycle are taken in or left out.
  void UpdateInterfaces();
  const std::vector<NetInterface>& interfaces() const { return interfaces_; }

  // One copy through each interface (or, where none is usable, one copy the
  // routing table places).
  void SendDatagram(std::string_view bytes) override;
  void SendDatagramVia(std::string_view bytes, unsigned interfaceIndex) override;

  // Copies of the probe and other datagrams handed to the kernel, and the
  // sends it refused.
  int sentCount() const { return sent_; }
  int failedCount() const { return failed_; }

 private:
  void SendOne(std::string_view bytes, unsigned interfaceIndex);

  UdpSocket& socket_;
  sockaddr_in sendAddress_;
  std::vector<std::string> chosen_;
  std::vector<NetInterface> interfaces_;
  int sent_ = 0;
  int failed_ = 0;
};

// When a discovery cycle probes again: after a round in which the kernel
// dropped replies (its queue was full), as long as rounds keep bringing new
// devices, and `extra` more times on request for lossy links. A round
// without drops sends no further probe.
class ProbeRounds {
 public:
  // Probes after a round that dropped replies, at most.
  static constexpr int kMaxDropReprobes = 4;
  // The wait before judging the first round; it doubles for every later one.
  static constexpr int kFirstBackoffMs = 250;
  // A round is judged only after the socket was quiet this long, so that a
  // burst still arriving is not probed into.
  static constexpr int kQuietMs = 100;

  // A probe was sent with the socket's drop count and the list's size.
  void Start(std::uint32_t drops, std::size_t devices, int extra);
  // Another probe was sent.
  void Reprobed(std::uint32_t drops, std::size_t devices);
  // After the round's back-off and a quiet socket: whether to probe again.
  bool ProbeAgain(std::uint32_t drops, std::size_t devices) const;
  // How long after the latest probe its round is judged.
  int BackoffMs() const { return kFirstBackoffMs << (rounds_ - 1 > 4 ? 4 : rounds_ - 1); }
  int rounds() const { return rounds_; }
  bool active() const { return rounds_ > 0; }
  void Stop() { rounds_ = 0; }

 private:
  int rounds_ = 0;
  int dropReprobes_ = 0;
  int extraLeft_ = 0;
  std::uint32_t dropsAtProbe_ = 0;
  std::size_t devicesAtProbe_ = 0;
};

}  // namespace tervane
