/*
 * Lists the host's IPv4 interfaces through getifaddrs and shapes them into rows for probing, for
 * naming an arrival's interface, and for choosing by name. Enumerate does the single walk over the
 * kernel's list. ProbeInterfaces falls back to the loopback rows when no broadcast-capable
 * interface is up. SelectInterfaces filters any row list by name, in the caller's order.
 */
#include "NetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace tervane {
namespace {

std::vector<NetInterface> Enumerate(bool wantBroadcastOnly) {
  std::vector<NetInterface> out;
  ifaddrs* list = nullptr;
  // A failed getifaddrs gives an empty list and leaves nothing to free.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP)) continue;
    const bool loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    // With wantBroadcastOnly, a loopback interface is left out even when it also sets
    // IFF_BROADCAST.
    if (wantBroadcastOnly && (loopback || !(a->ifa_flags & IFF_BROADCAST))) continue;
    // One row per interface: its first address is the one named.
    if (std::any_of(out.begin(), out.end(), [&](const NetInterface& i) { return i.name == a->ifa_name; })) continue;
    NetInterface i;
    i.name = a->ifa_name;
    i.index = ::if_nametoindex(a->ifa_name);
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
    i.address = text;
    i.addressValue = ntohl(sin->sin_addr.s_addr);
    if (a->ifa_netmask) i.netmaskValue = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
    i.loopback = loopback;
    // A row whose name has no index (if_nametoindex gave 0) is dropped, because index 0 cannot
    // name an interface to send through.
    if (i.index != 0) out.push_back(std::move(i));
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

std::vector<NetInterface> ProbeInterfaces() {
  std::vector<NetInterface> usable = Enumerate(true);
  if (!usable.empty()) return usable;
  std::vector<NetInterface> loopback;
  // The list is walked a second time only when no broadcast-capable row exists, and only its
  // loopback rows are kept.
  for (NetInterface& i : Enumerate(false)) {
    if (i.loopback) loopback.push_back(std::move(i));
  }
  return loopback;
}

std::vector<NetInterface> AllInterfaces() { return Enumerate(false); }

std::string InterfaceName(unsigned index) {
  char name[IF_NAMESIZE] = {};
  // Index 0 is refused before the kernel is asked; an index the kernel does not know also gives an
  // empty name.
  if (index == 0 || ::if_indextoname(index, name) == nullptr) return {};
  return name;
}

std::vector<NetInterface> SelectInterfaces(const std::vector<NetInterface>& from, const std::vector<std::string>& names,
                                           std::vector<std::string>* unknown) {
  // An empty name list means no filter, and every row comes back unchanged.
  if (names.empty()) return from;
  std::vector<NetInterface> chosen;
  // Rows come out in the order of `names`, not of `from`. For example, names {eth1, eth0, eth1}
  // give eth1 then eth0. A name that matches nothing is reported once for each time it is given.
  for (const std::string& n : names) {
    auto it = std::find_if(from.begin(), from.end(), [&](const NetInterface& i) { return i.name == n; });
    if (it == from.end()) {
      if (unknown) unknown->push_back(n);
    } else if (std::none_of(chosen.begin(), chosen.end(), [&](const NetInterface& i) { return i.name == n; })) {
      chosen.push_back(*it);
    }
  }
  return chosen;
}

}  // namespace tervane
