#pragma once
// Datagrams handed to a window's protocol as if its socket had received them
// from a device, while a discovery round is open.

#include <string>

#include "CVantelView.h"

namespace tervane::testing {

inline void FeedDevice(CVantelView& view, const std::string& datagram, unsigned iface = 0) {
  view.socket()->protocol().SetRoundOpen(true);
  view.socket()->protocol().HandleDatagram(datagram, {iface, kDevicePort, 0});
  view.socket()->AdvancePushes();  // as the socket does after each batch
}

// A device takes an update: its challenge, answered, then its acknowledgement.
inline void ConfirmPush(CVantelView& view, const std::string& mac) {
  FeedDevice(view, "2" + std::string(8, 'q') + mac);
  FeedDevice(view, "4" + mac);
}

}  // namespace tervane::testing
