#include "InterfaceSender.h"

namespace tervane {

InterfaceSender::InterfaceSender(UdpSocket& socket, std::uint16_t devicePort)
    : socket_(socket), sendAddress_(BroadcastAddress(devicePort)) {
  UpdateInterfaces();
}

void InterfaceSender::UpdateInterfaces() {
  std::vector<NetInterface> usable = ProbeInterfaces();
  if (!chosen_.empty()) {
    // A chosen name may name loopback or another interface that is up
    // without being probed by default. Where none of the chosen interfaces
    // is there any more (a laptop off its dock), every usable one is probed
    // rather than none.
    std::vector<NetInterface> chosen = SelectInterfaces(AllInterfaces(), chosen_);
    if (!chosen.empty()) usable = std::move(chosen);
  }
  interfaces_ = std::move(usable);
}

void InterfaceSender::SendOne(std::string_view bytes, unsigned interfaceIndex) {
  if (socket_.SendTo(bytes, sendAddress_, interfaceIndex)) {
    ++sent_;
  } else {
    ++failed_;
  }
}

void InterfaceSender::SendDatagram(std::string_view bytes) {
  if (interfaces_.empty()) {
    SendOne(bytes, 0);
    return;
  }
  for (const NetInterface& i : interfaces_) SendOne(bytes, i.index);
}

void InterfaceSender::SendDatagramVia(std::string_view bytes, unsigned interfaceIndex) {
  if (interfaceIndex == 0) {
    SendDatagram(bytes);
  } else {
    SendOne(bytes, interfaceIndex);
  }
}

void ProbeRounds::Start(std::uint32_t drops, std::size_t devices, int extra) {
  rounds_ = 1;
  dropReprobes_ = 0;
  extraLeft_ = extra;
  dropsAtProbe_ = drops;
  devicesAtProbe_ = devices;
}

void ProbeRounds::Reprobed(std::uint32_t drops, std::size_t devices) {
  const bool dropped = drops != dropsAtProbe_;
  if (extraLeft_ > 0 && !(dropped && dropReprobes_ < kMaxDropReprobes)) {
    --extraLeft_;
  } else {
    ++dropReprobes_;
  }
  ++rounds_;
  dropsAtProbe_ = drops;
  devicesAtProbe_ = devices;
}

bool ProbeRounds::ProbeAgain(std::uint32_t drops, std::size_t devices) const {
  if (rounds_ == 0) return false;
  const bool dropped = drops != dropsAtProbe_;
  // The first round always counts as bringing devices; a later one must.
  const bool broughtNew = rounds_ == 1 || devices > devicesAtProbe_;
  if (dropped && broughtNew && dropReprobes_ < kMaxDropReprobes) return true;
  return extraLeft_ > 0;
}

}  // namespace tervane
