#include "CAsyncSocketSch.h"

namespace tervane {

CAsyncSocketSch::CAsyncSocketSch(DeviceOwner* owner, QObject* parent, std::uint16_t devicePort)
    : QObject(parent), link_(devicePort), protocol_(link_, owner) {}

CAsyncSocketSch::~CAsyncSocketSch() = default;

bool CAsyncSocketSch::Open() {
  notifier_.reset();
  if (!link_.Open()) return false;
  notifier_ = std::make_unique<QSocketNotifier>(link_.socket().fd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReceive(); });
  return true;
}

// Bounded per notification; the notifier fires again while datagrams are waiting.
void CAsyncSocketSch::OnReceive() { link_.Drain(protocol_); }

}  // namespace tervane
