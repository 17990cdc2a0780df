#pragma once
// The host's IPv4 interfaces that can carry a broadcast probe to the
// devices of their segment.

#include <cstdint>
#include <string>
#include <vector>

namespace tervane {

struct NetInterface {
  std::string name;                // "eth0"
  unsigned index = 0;              // kernel interface index
  std::string address;             // dotted IPv4 address
  std::uint32_t addressValue = 0;  // host byte order
  std::uint32_t netmaskValue = 0;  // host byte order
  bool loopback = false;

  // "eth0 (192.168.1.10)"
  std::string Label() const { return name + " (" + address + ")"; }
};

// One row per interface (the first IPv4 address of each) that is up, IPv4
// and broadcast-capable and not loopback. Where no such interface exists,
// the loopback interfaces that are up stand in, so that a host (or a
// private namespace) whose only network is loopback still finds the
// devices answering there.
std::vector<NetInterface> ProbeInterfaces();

// Every IPv4 interface that is up, loopback included, for naming the
// interface a datagram arrived on.
std::vector<NetInterface> AllInterfaces();

// The name of the interface with this index, or "" when there is none.
std::string InterfaceName(unsigned index);

// The interfaces whose names are in `names` (all of them when it is empty);
// names that match no interface go to `unknown`.
std::vector<NetInterface> SelectInterfaces(const std::vector<NetInterface>& from, const std::vector<std::string>& names,
                                           std::vector<std::string>* unknown = nullptr);

}  // namespace tervane
