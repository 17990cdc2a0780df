#pragma once
// Consecutive addresses for a list of devices, from a first address upwards,
// passing over every address that is already taken.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::provisioning {

// A dotted IPv4 address of four numbers from 0 to 255 (digits only), as a
// number in host order.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
std::string Ipv4Text(std::uint32_t address);

struct PlanDevice {
  std::string mac;
  std::string address;  // its current address
  std::string mask;     // the mask it will have
  std::string gateway;  // the gateway it will have
};

struct TakenAddress {
  std::string address;
  std::string mac;  // the device that has it; empty for the host's own
};

struct PlannedAddress {
  std::string mac;
  std::string oldAddress;
  std::string newAddress;
  std::vector<std::string> skipped;  // passed over on the way to newAddress
};

// Gives each device in turn the next free address from `first`. An address
// is passed over when another device or the host has it, when it was given
// earlier in the plan, when it is the device's gateway, or when it is the
// network or broadcast address of the device's mask. A device may keep the
// address it has. False with a reason when `first` is not an address, the
// addresses run out, or the next address lies outside the first's network.
bool PlanAddresses(std::string_view first, const std::vector<PlanDevice>& devices,
                   const std::vector<TakenAddress>& taken, std::vector<PlannedAddress>& plan, std::string& error);

// The IPv4 addresses of this host's interfaces.
std::vector<std::string> HostAddresses();

}  // namespace tervane::provisioning
