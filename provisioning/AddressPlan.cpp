/*
 * Converts dotted IPv4 text to host-order numbers and back, plans consecutive device addresses,
 * and lists this host's IPv4 addresses. PlanAddresses walks one counter upwards across all
 * devices, so each continues after the address given to the one before; a set of given addresses
 * and a multimap of holders decide what is free.
 */
#include "AddressPlan.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <map>

namespace tervane::provisioning {

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + (text[i++] - '0');
    if (i == start || value > 255) return std::nullopt;
    address = (address << 8) | value;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  // Text left after the fourth part, such as "/24", makes the whole address invalid.
  if (i != text.size()) return std::nullopt;
  return address;
}

std::string Ipv4Text(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

bool PlanAddresses(std::string_view firstText, const std::vector<PlanDevice>& devices,
                   const std::vector<TakenAddress>& taken, std::vector<PlannedAddress>& plan, std::string& error) {
  // Cleared first; after a false return it holds the devices placed before the failure.
  plan.clear();
  const auto first = ParseIpv4(firstText);
  if (!first) {
    error = std::string(firstText) + " is not an address";
    return false;
  }
  // address -> who has it ("" for the host); a device's own address is free for it.
  std::multimap<std::uint32_t, std::string> holders;
  for (const TakenAddress& t : taken) {
    // Taken entries whose address does not parse are ignored.
    if (auto a = ParseIpv4(t.address)) holders.emplace(*a, t.mac);
  }
  std::set<std::uint32_t> given;
  std::uint64_t next = *first;
  for (const PlanDevice& d : devices) {
    PlannedAddress out{d.mac, d.address, {}, {}};
    const auto mask = ParseIpv4(d.mask);
    const auto gateway = ParseIpv4(d.gateway);
    for (;; ++next) {
      if (next > 0xFFFFFFFFu) {
        error = "the addresses run out after 255.255.255.255";
        return false;
      }
      const auto a = static_cast<std::uint32_t>(next);
      if (mask && (a & *mask) != (*first & *mask)) {
        error = "no free address left in the network of " + std::string(firstText) + " with mask " + d.mask + " (for " +
                d.mac + ")";
        return false;
      }
      bool free = !given.count(a) && !(gateway && *gateway == a);
      // Network and broadcast addresses, where the mask leaves room for hosts.
      if (free && mask && *mask < 0xFFFFFFFEu) {
        const std::uint32_t host = a & ~*mask;
        free = host != 0 && host != ~*mask;
      }
      // Free only while every holder is this device, so a device may keep its own address.
      for (auto [it, end] = holders.equal_range(a); free && it != end; ++it) free = it->second == d.mac;
      if (free) break;
      out.skipped.push_back(Ipv4Text(a));
    }
    out.newAddress = Ipv4Text(static_cast<std::uint32_t>(next));
    given.insert(static_cast<std::uint32_t>(next));
    ++next;
    plan.push_back(std::move(out));
  }
  return true;
}

std::vector<std::string> HostAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // A failure of getifaddrs yields an empty list.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    out.push_back(Ipv4Text(ntohl(in->sin_addr.s_addr)));
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace tervane::provisioning
